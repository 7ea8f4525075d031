// SnippetTest.cpp - result lines as their rows show them, and the ranges they trust.
#include <gtest/gtest.h>

#include "notes/FolderSearch.hpp"

using namespace tovra;
using Bold = FolderSearch::Snippet::Run;

// Numbers are read two by two against a length of 10. (5,3) is reversed, (-1,2) starts below zero,
// (0,100) ends too far, (4,4) is empty and the last 7 has no partner. (6,10) stays: an end may
// equal the length.
TEST(Snippet, ValidKeepsInBoundsPairsInOrder) {
    EXPECT_EQ(FolderSearch::valid({5, 3, -1, 2, 0, 100, 2, 4, 4, 4, 6, 10, 7}, 10),
              (std::vector<std::int64_t>{2, 4, 6, 10}));
    EXPECT_TRUE(FolderSearch::valid({0, 1}, 0).empty());
}

TEST(Snippet, CutsALongLineBeforeItsMatchAndBoldsTheRightBytes) {
    const std::string a24(24, 'a');
    // Three emoji of 4 bytes and two joiners of 3 make 18 bytes, but 8 UTF-16 units.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 8 units
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::int64_t> ranges;
        std::string shown;
        std::vector<Bold> bold;
    };
    // Ranges count UTF-16 units of the full line, bold runs count UTF-8 bytes of the shown text,
    // and the ellipsis takes 3 bytes. In the third case the cut after the space leaves 19 letters
    // before the match, so bold starts at 3 + 19 = 22. In the emoji case 12 units before 26 is 14,
    // inside the family at 10 to 18, so the cut moves back to 10. Literals are split after an
    // escape where the next letter would be read as a hex digit.
    const Case cases[] = {
        {"indentation dropped", "\t\t  some text match", {14, 19}, "some text match", {{10, 15}}},
        {"24 units in: whole line", a24 + "MATCH", {24, 29}, a24 + "MATCH", {{24, 29}}},
        {"25 units in: cut after the space in the window", "aaaaa bbbbbbbbbbbbbbbbbbbMATCH", {25, 30},
         "\xE2\x80\xA6" "bbbbbbbbbbbbbbbbbbbMATCH", {{22, 27}}},
        {"25 units after the indentation", "    " + a24 + "bMATCH", {29, 34}, "\xE2\x80\xA6" + std::string(11, 'a') + "bMATCH",
         {{15, 20}}},
        {"space too near the match: cut 12 units before it", "aaaaaaaaaaaaaaaaaaaa bbbbMATCH", {25, 30},
         "\xE2\x80\xA6" "aaaaaaa bbbbMATCH", {{15, 20}}},
        {"the last space in the window", "aa bb cc dd ee ff gg hh iiiiMATCH", {28, 33}, "\xE2\x80\xA6" "ff gg hh iiiiMATCH",
         {{16, 21}}},
        {"an emoji at the cut stays whole", std::string(10, 'a') + family + std::string(8, 'b') + "MATCH", {26, 31},
         "\xE2\x80\xA6" + family + std::string(8, 'b') + "MATCH", {{3 + 18 + 8, 3 + 18 + 13}}},
        {"invalid and reversed ranges ignored", "short line", {8, 2, -1, 3, 5, 99}, "short line", {}},
        {"matches before the cut are not marked", "ab " + std::string(30, 'c') + "MATCH", {33, 38, 0, 2},
         "\xE2\x80\xA6" + std::string(12, 'c') + "MATCH", {{15, 20}}},
        {"non-ASCII bytes", "\xC3\xBC" "ber caf\xC3\xA9 und caf\xC3\xA9", {5, 9, 14, 18},
         "\xC3\xBC" "ber caf\xC3\xA9 und caf\xC3\xA9", {{6, 11}, {16, 21}}},
        {"a range splitting a surrogate pair covers the pair", "x\xF0\x9F\x98\x80y", {2, 4}, "x\xF0\x9F\x98\x80y", {{1, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto snippet = FolderSearch::snippet(c.text, c.ranges);
        EXPECT_EQ(snippet.text, c.shown);
        EXPECT_EQ(snippet.bold, c.bold);
    }
}

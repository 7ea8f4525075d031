// Finding required text block by block, against a plain search of the same text; and the case
// rule that lets a caseless query's required text keep its ASCII letters.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "search/literal_finder.hpp"
#include "search/line_searcher.hpp"
#include "search/matcher.hpp"

namespace tovra::core {
namespace {

std::size_t plain_find(std::string_view text, std::string_view needle, bool caseless, std::size_t from) {
    const auto fold = [&](char c) {
        return caseless && c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
    };
    for (std::size_t s = from; s + needle.size() <= text.size(); ++s) {
        std::size_t i = 0;
        while (i < needle.size() && fold(text[s + i]) == fold(needle[i])) ++i;
        if (i == needle.size()) return s;
    }
    return std::string_view::npos;
}

TEST(LiteralFinder, FindsWhatAPlainSearchFinds) {
    // Needles of one byte up to longer than a block, with repeated and rare bytes, and
    // letters next to the bytes that differ from them only in bit 0x20 ("@" and "`", "[" and "{").
    const char* needles[] = {"a",  "Q",    "-",     "[[",   "note", "NoTe ", "aaaa", "a@b", "{[",
                             "z`", "é", "x\xC3", "lazy dog", "0123456789abcdefghijklmnopqrstuvwxyz0123"};
    const std::string alphabet = "aAbBnNoOtTeE @`[{-_zZ01\n\xC3\xA9 ";
    std::mt19937 random(7);
    for (const char* needle : needles)
        for (const bool caseless : {false, true}) {
            const LiteralFinder finder(needle, caseless);
            for (int round = 0; round < 300; ++round) {
                // Lengths around the block sizes, so that matches fall in blocks and in the tail.
                const std::size_t length = random() % 140;
                std::string text;
                for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
                if (round % 3 == 0 && length > 0) {
                    std::string inserted = needle;
                    if (caseless && round % 2)
                        for (char& c : inserted)
                            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
                    text.insert(random() % length, inserted);
                }
                const std::size_t from = text.empty() ? 0 : random() % (text.size() + 1);
                SCOPED_TRACE(std::string(needle) + (caseless ? " caseless in '" : " in '") + text + "' from " +
                             std::to_string(from));
                // Every occurrence in turn, as the searcher moves on line by line.
                std::size_t at = from;
                for (;;) {
                    const std::size_t want = plain_find(text, needle, caseless, at);
                    ASSERT_EQ(finder.find(text, at), want);
                    if (want == std::string_view::npos) break;
                    at = want + 1;
                }
            }
        }
}

TEST(LiteralFinder, EndsAndEmptyNeedle) {
    const LiteralFinder finder("end", false);
    std::string text(64, '.');
    EXPECT_EQ(finder.find(text + "end"), 64u);
    EXPECT_EQ(finder.find(text + "en"), std::string_view::npos);
    EXPECT_EQ(finder.find("end", 4), std::string_view::npos);
    EXPECT_EQ(finder.find(""), std::string_view::npos);
    EXPECT_EQ(LiteralFinder("", false).find("abc", 2), 2u);
    EXPECT_EQ(LiteralFinder("END", true).find(text + "eNd"), 64u);
    EXPECT_EQ(LiteralFinder("END", true).needle(), "end");
}

TEST(LiteralFinder, CaselessRequiredTextHoldsOnlyLettersThatFoldAmongThemselves) {
    // Looking for a caseless query's required text in both ASCII cases is exact only while
    // Unicode folds no other character to those letters: true of all but k and s.
    SearchOptions o;
    o.regex = true;
    o.caseSensitive = false;
    std::string others;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (c < 0x800) {
            others.push_back(static_cast<char>(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            others.push_back(static_cast<char>(0xE0 | (c >> 12)));
            others.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        } else {
            others.push_back(static_cast<char>(0xF0 | (c >> 18)));
            others.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            others.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        others.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    const Matcher folded = Matcher::compile("[a-jl-rt-z]", o);
    LineSearcher searcher(folded);
    bool any = false;
    EXPECT_EQ(searcher.for_each_match(others, [&](std::size_t, std::size_t) { return any = true, false; }),
              Matcher::Find::None);
    EXPECT_FALSE(any);
    // And k and s do fold from others, which is why they are left out.
    EXPECT_EQ(Matcher::compile("note\\s+\\d+", o).required().needle(), "note");
    EXPECT_EQ(Matcher::compile("Kelvin \\d", o).required().needle(), "elvin ");
    EXPECT_EQ(Matcher::compile("stop-ANSWER", o).required().needle(), "top-an");
    EXPECT_TRUE(Matcher::compile("stop-ANSWER", o).required().caseless());
    EXPECT_EQ(Matcher::compile("stop-ANSWER", o, SearchShortcuts{true, true, true, false, true, true}).required().needle(), "-");
    // What every alternative holds, read through the groups that must occur.
    EXPECT_EQ(Matcher::compile("\\[\\[(?:Target)\\]\\]|\\]\\((?:<)?(?:Big(?: |%20)Target)|^Target", o).required().needle(), "target");
    EXPECT_EQ(Matcher::compile("(?:Release|Version) notes", o).required().needle(), " note");
    EXPECT_TRUE(Matcher::compile("note|(?:note)?", o).required().empty());
    EXPECT_TRUE(Matcher::compile("(?=note)\\w+|note", o).required().empty());
    // \c takes the character after it, a backslash too: the bar after "\c\" is an alternation.
    for (const char* query : {"\\c\\|note", "(?:\\c\\|note)"})
        EXPECT_TRUE(Matcher::compile(query, o).required().empty()) << query;
}

}  // namespace
}  // namespace tovra::core

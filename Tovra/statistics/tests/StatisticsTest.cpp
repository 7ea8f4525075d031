// StatisticsTest.cpp - the counts of a text and its reading time.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "statistics/Statistics.hpp"

namespace tovra {
namespace {

// Checks the counts and the reading time against fixed tables, where each row gives a text or a
// word count with the results expected for it.
TEST(Statistics, Counts) {
    const struct {
        std::string text;
        std::int64_t words, characters, nonSpace, paragraphs, lines;
    } cases[] = {
        {"Hello, world", 2, 12, 11, 1, 1},
        {"", 0, 0, 0, 0, 1},
        {"a\n\nb\n", 2, 2, 2, 2, 3},
        {"well-known rock’n’roll", 2, 22, 21, 1, 1},
        {"3.14", 2, 4, 4, 1, 1},
        {"漢字語", 3, 3, 3, 1, 1},
        {"ab漢字", 1, 4, 4, 1, 1},
        {"漢字ab", 3, 4, 4, 1, 1},
        {"see [the docs](https://example.com/a-b \"Title words\") now", 4, 57, 52, 1, 1},
        {"<b>bold</b>", 1, 11, 11, 1, 1},
        {"<!-- hidden -->", 1, 15, 13, 1, 1},
        {"run `make all` now", 4, 18, 15, 1, 1},
        {"a\r\nb", 2, 3, 2, 1, 2},
        {"  \n\t\nx", 1, 4, 1, 1, 3},
    };
    // The link row shows how the counts differ: its address and title are left out of the 4 words
    // but stay in the 57 characters, 5 of which are spaces.
    for (const auto& c : cases) {
        const Statistics s(c.text);
        EXPECT_EQ(s.words, c.words) << c.text;
        EXPECT_EQ(s.characters, c.characters) << c.text;
        EXPECT_EQ(s.nonSpace, c.nonSpace) << c.text;
        EXPECT_EQ(s.paragraphs, c.paragraphs) << c.text;
        EXPECT_EQ(s.lines, c.lines) << c.text;
    }
    // A given count is taken as it stands, though the text has three words.
    EXPECT_EQ(Statistics("one two three", 5).words, 5);
    // Zero is a given count too, not a request to count.
    EXPECT_EQ(Statistics("one two three", 0).words, 0);
}

// The rows sit on both sides of each change: 239 and 240 for the first full minute, 359 and 360
// for rounding up.
TEST(Statistics, ReadingTime) {
    const struct {
        std::int64_t words;
        std::string out;
    } cases[] = {{0, "Under a minute"}, {239, "Under a minute"}, {240, "1 min"},
                 {359, "1 min"},        {360, "2 min"},          {600, "3 min"}};
    for (const auto& c : cases) EXPECT_EQ(Statistics::readingTime(c.words), c.out) << c.words;
}

}  // namespace
}  // namespace tovra

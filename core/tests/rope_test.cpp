// Tests of the rope: counts, bulk build, conversions between UTF-16 offsets and characters, and
// random edits checked against a plain UTF-32 string.
#include "mirror/rope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "mirror_model.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core {
namespace {

using testing::random_text;
using testing::to_utf16;
using testing::to_utf8;

// Checks the rope by doing the same work on a plain UTF-32 string and comparing the two. In that
// model one element is one character, so its size gives the character count, and encoding it again
// gives the byte and UTF-16 counts. Fixed examples come first, then large builds, index
// conversions and long runs of random edits with a full comparison after every step. The last test
// has no such model, because its bytes are not valid text, and compares the rope with a fresh
// count of its own output.
TextCounts model_counts(std::u32string_view text) {
    return {to_utf8(text).size(), text.size(), to_utf16(text).size()};
}

// Checks everything a rope says about its text against the model.
void expect_matches(const Rope& rope, const std::u32string& model) {
    // Looks at the tree itself first, since counts and text could both be right while the
    // structure is not.
    rope.check_invariants();
    const TextCounts want = model_counts(model);
    ASSERT_EQ((TextCounts{rope.len_bytes(), rope.len_chars(), rope.len_utf16()}), want);
    ASSERT_EQ(rope.text(), to_utf8(model));
    // A failed ASSERT in the lambda leaves only the lambda, so the walk goes on to the next chunk;
    // the failure is still recorded.
    rope.for_each_chunk([](std::string_view chunk) {
        ASSERT_FALSE(chunk.empty());
        ASSERT_TRUE(utf8::is_valid(chunk)) << "a chunk splits a character";
    });
}

TEST(Rope, CountsBytesCharactersAndUtf16Units) {
    struct Case {
        const char* name;
        std::string_view text;
        TextCounts want;
    };
    // The mixed text has 26 letters plus characters of 2, 4 and 3 bytes: 35 bytes and 29
    // characters. It takes 30 UTF-16 units, because only U+1F600 needs a pair.
    const Case cases[] = {
        {"empty", "", {0, 0, 0}},
        {"ascii", "abc", {3, 3, 3}},
        {"two-byte", "\u00E9", {2, 1, 1}},
        {"three-byte", "\u20AC", {3, 1, 1}},
        {"four-byte", "\U0001F600", {4, 1, 2}},
        {"cr lf kept", "a\r\nb", {4, 4, 4}},
        // Long enough for the word-at-a-time path, with sequences across word edges.
        {"mixed", "abcdefg\u00E9hijklm\U0001F600nopqrs\u20ACtuvwxyz", {35, 29, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(count_text(c.text), c.want);
        const Rope rope{c.text};
        EXPECT_EQ((TextCounts{rope.len_bytes(), rope.len_chars(), rope.len_utf16()}), c.want);
    }
}

TEST(Rope, BuildsBalancedTreesWithoutSplittingCharacters) {
    // Repeating a pattern of 1-, 2-, 3- and 4-byte characters puts sequences across every
    // possible cut; the sizes sit around chunk and fan-out edges.
    const std::u32string pattern = U"ab\u00E9\u20AC\U0001F600\r\n";
    for (std::size_t chars : {0u, 1u, 7u, 511u, 512u, 1537u, 4096u, 20000u, 300000u}) {
        SCOPED_TRACE(chars);
        std::u32string model;
        while (model.size() < chars) model += pattern;
        // Whole patterns overshoot: for 512 the loop stops at 74 patterns, or 518 characters. The
        // cut works on UTF-32 elements and so cannot split a character.
        model.resize(chars);
        const Rope rope{to_utf8(model)};
        expect_matches(rope, model);
    }
}

TEST(Rope, ConvertsBetweenUtf16OffsetsAndCharacters) {
    const Rope rope{"a\U0001F600b"};                  // UTF-16: a, high, low, b
    // An offset between the two halves rounds down to the character that holds them, so 1 and 2
    // both give character 1.
    const std::uint64_t char_at[] = {0, 1, 1, 2, 3};  // offset 2 lies inside the pair
    for (std::uint64_t offset = 0; offset < std::size(char_at); ++offset)
        EXPECT_EQ(rope.utf16_to_char(offset), char_at[offset]) << offset;
    // The exact form reports that same offset as no position instead of rounding it.
    const std::optional<std::uint64_t> exact_at[] = {0, 1, std::nullopt, 2, 3};
    for (std::uint64_t offset = 0; offset < std::size(exact_at); ++offset)
        EXPECT_EQ(rope.utf16_to_char_exact(offset), exact_at[offset]) << offset;
    const std::uint64_t offset_of[] = {0, 1, 3, 4};
    for (std::uint64_t index = 0; index < std::size(offset_of); ++index)
        EXPECT_EQ(rope.char_to_utf16(index), offset_of[index]) << index;

    // Offset 4 is the end of the text and still valid, as the tables show; only 5 lies outside.
    // For characters the end is 3, so 4 is refused.
    EXPECT_THROW(rope.utf16_to_char(5), std::out_of_range);
    EXPECT_THROW(rope.utf16_to_char_exact(5), std::out_of_range);
    EXPECT_THROW(rope.char_to_utf16(4), std::out_of_range);
}

TEST(Rope, FindsCharacterBytesAndReadsOnFromAByte) {
    const Rope small{"a\u00E9\U0001F600b"};
    // The steps are the byte lengths 1, 2, 4 and 1, and the last entry is the position after the
    // final character.
    const std::uint64_t byte_of[] = {0, 1, 3, 7, 8};
    for (std::uint64_t index = 0; index < std::size(byte_of); ++index)
        EXPECT_EQ(small.char_to_byte(index), byte_of[index]) << index;
    EXPECT_THROW(small.char_to_byte(5), std::out_of_range);

    // Many chunks: every start reads exactly the rest of the text.
    std::string text;
    // The running number makes the lines differ, so a read that starts in the wrong chunk cannot
    // pass by looking alike.
    for (int i = 0; text.size() < 100'000; ++i) text += "w\u00F6rd " + std::to_string(i) + "\n";
    const Rope rope{text};
    // Makes sure that the reads below really cross from chunk to chunk.
    ASSERT_GT(rope.height(), 0u);
    // The starts are byte positions and need not begin a character. Starting at the very end is
    // allowed and reads nothing.
    for (const std::uint64_t from : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{4'096},
                                     std::uint64_t{text.size() / 2 + 1}, std::uint64_t{text.size() - 1},
                                     std::uint64_t{text.size()}}) {
        std::string rest;
        rope.for_each_chunk_from(from, [&](std::string_view piece) { rest += piece; });
        EXPECT_EQ(rest, text.substr(from)) << from;
    }
    EXPECT_EQ(rope.char_to_byte(rope.len_chars()), text.size());
}

TEST(Rope, RefusesPositionsPastTheEnd) {
    Rope rope{"abc"};
    EXPECT_THROW(rope.insert(4, "x"), std::out_of_range);
    EXPECT_THROW(rope.remove(2, 4), std::out_of_range);
    EXPECT_THROW(rope.remove(2, 1), std::out_of_range);
    // The refused calls, the reversed range among them, must leave the text as it was.
    EXPECT_EQ(rope.text(), "abc");
}

TEST(Rope, HeadTakesWholeCharacters) {
    std::mt19937_64 rng(7);
    const std::u32string model = random_text(rng, 5000);
    const Rope rope{to_utf8(model)};
    for (std::uint64_t n : {0u, 1u, 2u, 1000u, 4999u, 5000u, 5001u, 100000u}) {
        SCOPED_TRACE(n);
        // For 5,001 and 100,000 both sides stop at the end of the text, since substr shortens a
        // count that is too large.
        EXPECT_EQ(rope.head(n), to_utf8(model.substr(0, n)));
    }
}

TEST(Rope, RandomEditsMatchAPlainString) {
    std::mt19937_64 rng(testing::test_seed(20240611));
    std::u32string model = random_text(rng, 3000);
    Rope rope{to_utf8(model)};
    std::uniform_int_distribution<int> percent(0, 99);
    // The upper bound is included, so a position drawn with below(length) can be the end of the
    // text and appending is tested too.
    auto below = [&rng](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n)(rng); };

    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const int kind = percent(rng);
        const std::uint64_t length = model.size();
        // Mostly typing and small deletes; now and then a paste or a cut large enough to split
        // or merge many chunks.
        const int size = percent(rng);
        // About 80 in 100 steps draw up to 8 characters, 17 up to 600 and 3 up to 8,000.
        const std::u32string text = random_text(rng, size < 80   ? below(8)
                                                     : size < 97 ? below(600)
                                                                 : below(8000));
        const std::uint64_t from = below(length);
        // Most ranges span at most 10 characters; the others may reach any length and are cut at
        // the end of the text, because the rope refuses a range past it.
        const std::uint64_t to = std::min(length, from + (percent(rng) < 90 ? below(10) : below(length)));
        // A text below 50 characters always grows, so large cuts cannot leave the remaining steps
        // working on almost nothing.
        if (kind < 40 || length < 50) {
            rope.insert(from, to_utf8(text));
            model.insert(from, text);
        } else if (kind < 80) {
            rope.remove(from, to);
            model.erase(from, to - from);
        } else {
            rope.replace(from, to, to_utf8(text));
            model.replace(from, to - from, text);
        }
        expect_matches(rope, model);
        // An ASSERT in expect_matches returns from that helper only. Without this check the loop
        // would go on after rope and model have parted and repeat the failure at each step.
        if (::testing::Test::HasFatalFailure()) return;

        const std::uint64_t index = below(model.size());
        const std::uint64_t offset = to_utf16(model.substr(0, index)).size();
        ASSERT_EQ(rope.char_to_utf16(index), offset);
        ASSERT_EQ(rope.utf16_to_char(offset), index);
        ASSERT_EQ(rope.head(index), to_utf8(model.substr(0, index)));

        // Any UTF-16 offset, between the halves of a pair too.
        const std::u16string units = to_utf16(model);
        const std::uint64_t unit = below(units.size());
        const bool inside_pair = unit < units.size() && testing::is_low_surrogate(units[unit]);
        // Every character has exactly one unit that is not a low surrogate, so counting those
        // before the offset counts the characters begun there. Inside a pair the high half is
        // already counted, hence the minus 1 below: for "a", U+1F600, "b" and offset 2 the count
        // is 2 and the character is 1.
        const auto starts = static_cast<std::uint64_t>(std::count_if(
            units.begin(), units.begin() + unit, [](char16_t u) { return !testing::is_low_surrogate(u); }));
        ASSERT_EQ(rope.utf16_to_char(unit), inside_pair ? starts - 1 : starts);
        ASSERT_EQ(rope.utf16_to_char_exact(unit), inside_pair ? std::nullopt : std::optional(starts));
    }
}

TEST(Rope, CopiesShareTextYetEditIndependently) {
    std::mt19937_64 rng(5);
    const std::u32string original = random_text(rng, 20000);
    Rope a{to_utf8(original)};
    // The copy is taken before either side is edited, so a change that reached shared text would
    // show in the other rope.
    Rope b = a;
    a.insert(10, "inserted into a");
    b.remove(0, 15000);
    b.insert(b.len_chars(), to_utf8(random_text(rng, 8000)));
    EXPECT_EQ(a.text(), to_utf8(original.substr(0, 10)) + "inserted into a" + to_utf8(original.substr(10)));
    // Only the front of b is compared: the original from character 15,000 on. The random text
    // added behind it is not kept for a comparison.
    EXPECT_EQ(b.text().substr(0, to_utf8(original.substr(15000)).size()), to_utf8(original.substr(15000)));
    a.check_invariants();
    b.check_invariants();
}

TEST(Rope, KeepsBytesThatAreNotUtf8WithoutReadingOutOfBounds) {
    // Not UTF-8 on purpose: stray continuation bytes, cut sequences, runs of them longer than a
    // sequence can be. Counts must still add up and edits stay in bounds.
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    auto random_bytes = [&](std::size_t n) {
        std::string s(n, '\0');
        // The high bit is forced on about half of the time, which leaves it set in roughly three
        // of four bytes, so long runs without ASCII are common.
        for (auto& c : s) c = static_cast<char>(byte(rng) | (byte(rng) < 128 ? 0x80 : 0));
        return s;
    };
    Rope rope{random_bytes(20000)};
    for (int step = 0; step < 500; ++step) {
        const std::uint64_t length = rope.len_chars();
        const std::uint64_t at = std::uniform_int_distribution<std::uint64_t>(0, length)(rng);
        if (step % 2 == 0) {
            // Every fourteenth step inserts 5,000 bytes, enough to disturb many chunks; the other
            // even steps insert 5.
            rope.insert(at, random_bytes(step % 7 == 0 ? 5000 : 5));
        } else {
            rope.remove(at, std::min(length, at + (step % 5 == 0 ? 4000 : 3)));
        }
        rope.check_invariants();
        // The totals kept by the rope must equal a count over the joined text, even where a broken
        // sequence lies across two chunks.
        ASSERT_EQ(count_text(rope.text()),
                  (TextCounts{rope.len_bytes(), rope.len_chars(), rope.len_utf16()}));
        const std::uint64_t offset = std::uniform_int_distribution<std::uint64_t>(0, rope.len_utf16())(rng);
        // The way back may land lower, when the offset was inside a pair, but not higher.
        ASSERT_LE(rope.char_to_utf16(rope.utf16_to_char(offset)), offset);
    }
}

}  // namespace
}  // namespace tovra::core

// Link destinations and HTML character references.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "notes/destination.hpp"
#include "notes/entities.hpp"

namespace tovra::core {
namespace {

// The table has to stay sorted by name without repeats, and the size check makes an added or
// dropped entry show up here.
TEST(EntityTable, HoldsEveryNameEndingInSemicolonOnceInOrder) {
    const auto table = notes_detail::named_references();
    EXPECT_EQ(table.size(), 2125u);
    // The predicate is a negated less-than, so it stops at the first neighbours that are equal or
    // out of order. Reaching the end proves both sorted order and unique names in one pass.
    EXPECT_TRUE(std::adjacent_find(table.begin(), table.end(), [](const auto& a, const auto& b) {
                    return !(a.name < b.name);
                }) == table.end());
    // Every entry is reachable through the lookup.
    for (const auto& entry : table) {
        // Table names carry neither the ampersand nor the semicolon, so both are put back before
        // the lookup. ASSERT ends the test at the first bad entry instead of reporting thousands.
        ASSERT_EQ(entity("&" + std::string(entry.name) + ";"), std::string(entry.text)) << entry.name;
    }
}

TEST(Entity, NamedReferencesAreExactAndCaseSensitive) {
    struct Case {
        const char* source;
        std::optional<std::string> want;
    };
    // The whole source must be exactly one reference: a missing ampersand, a missing semicolon or
    // trailing text as in "&amp;x" gives nullopt rather than a partial result.
    const Case cases[] = {
        {"&amp;", "&"},
        {"&AMP;", "&"},
        {"&Amp;", std::nullopt},
        {"&amp", std::nullopt},  // legacy names need their semicolon here
        {"amp;", std::nullopt},
        {"&amp;x", std::nullopt},
        {"&;", std::nullopt},
        {"&", std::nullopt},
        {"&nbsp;", "\xC2\xA0"},
        {"&NotNestedGreaterGreater;", "\xE2\xAA\xA2\xCC\xB8"},  // two code points
        {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},
        {"&bogus;", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(entity(c.source), c.want);
        // Both functions run over the same rows, so a change to one that alters any of these
        // results must be matched in the other.
        EXPECT_EQ(decode_entity(c.source), c.want);
    }
}

TEST(Entity, NumericReferencesAtTheirEdges) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* source;
        std::optional<std::string> want;
    };
    // Digit counts are limited before the value matters, and leading zeros count: seven decimal or
    // six hexadecimal digits at most. A well-formed reference to zero, a surrogate or a value
    // above 0x10FFFF yields U+FFFD, while malformed syntax yields nullopt. For example 9999999 has
    // seven digits, so it is accepted, but it exceeds 1114111 and becomes U+FFFD.
    const Case cases[] = {
        {"&#65;", "A"},
        {"&#x41;", "A"},
        {"&#X41;", "A"},
        {"&#xaBc;", "\xE0\xAA\xBC"},
        {"&#0000065;", "A"},         // seven digits
        {"&#00000065;", std::nullopt},  // eight digits, whatever the value
        {"&#x000041;", "A"},         // six hexadecimal digits
        {"&#x0000041;", std::nullopt},
        {"&#128;", "\xE2\x82\xAC"},  // the euro sign of windows-1252
        {"&#x9F;", "\xC5\xB8"},
        {"&#129;", "\xC2\x81"},      // left undefined: the same value
        {"&#157;", "\xC2\x9D"},
        {"&#160;", "\xC2\xA0"},
        {"&#0;", fffd},
        {"&#xD800;", fffd},
        {"&#xDFFF;", fffd},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#x110000;", fffd},
        {"&#9999999;", fffd},
        {"&#13;", "\r"},
        {"&#;", std::nullopt},
        {"&#x;", std::nullopt},
        {"&#+65;", std::nullopt},
        {"&#-65;", std::nullopt},
        {"&#x4G;", std::nullopt},
        {"&#6 5;", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(entity(c.source), c.want);
    }
}

TEST(DecodeMarkdownDestination, DecodesAndSplits) {
    struct Case {
        const char* name;
        std::string source;
        bool split;
        // Path first, then the suffix, which keeps its leading # or ?. Without a split the suffix
        // is empty.
        DecodedDestination want;
    };
    // The split looks for a mark in the source as written, so one that comes from a backslash or a
    // reference does not count: "a&#35;b.md#c" splits at the second hash, giving "a#b.md" and
    // "#c". Only the path is decoded; the suffix keeps "&amp;" untouched. Enclosing brackets come
    // off first, so no ">" ends up in the suffix.
    const Case cases[] = {
        {"empty", "", true, {"", ""}},
        {"empty brackets", "<>", true, {"", ""}},
        {"brackets keep spaces", "<my note.md>", false, {"my note.md", ""}},
        {"unmatched bracket stays", "<a.md", false, {"<a.md", ""}},
        {"lone bracket", "<", false, {"<", ""}},
        {"escaped parentheses", "a\\(b\\).md", false, {"a(b).md", ""}},
        {"backslash before a letter or at the end", "a\\b\\", false, {"a\\b\\", ""}},
        {"fragment split", "note.md#Heading", true, {"note.md", "#Heading"}},
        {"fragment kept without split", "note.md#Heading", false, {"note.md#Heading", ""}},
        {"query split at the first mark, suffix as written", "n.md?x=&amp;#y", true, {"n.md", "?x=&amp;#y"}},
        {"escaped hash stays in the path", "a\\#b.md#c", true, {"a#b.md", "#c"}},
        {"hash from a reference stays in the path", "a&#35;b.md#c", true, {"a#b.md", "#c"}},
        {"split inside brackets", "<a b.md#c>", true, {"a b.md", "#c"}},
        {"references decoded, percent kept", "a&amp;b%20c.md", false, {"a&b%20c.md", ""}},
        {"unknown reference stays", "a&bogus;b", false, {"a&bogus;b", ""}},
        {"bare ampersand", "a & b", false, {"a & b", ""}},
        {"longest name within reach", "&CounterClockwiseContourIntegral;", false, {"\xE2\x88\xB3", ""}},
        {"semicolon beyond reach", "&" + std::string(33, 'a') + ";", false, {"&" + std::string(33, 'a') + ";", ""}},
        {"ampersand then a reference", "&&amp;", false, {"&&", ""}},
        {"no trimming", " a.md ", false, {" a.md ", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_markdown_destination(c.source, c.split), c.want);
    }
}

}  // namespace
}  // namespace tovra::core

// The backlink expression, compiled by the search engine and run without regard to case.
#include <gtest/gtest.h>

#include "search/backlink_pattern.hpp"
#include "search/matcher.hpp"

namespace tovra::core {
namespace {

// Builds the backlink expression from note names, compiles it with the search engine as a regular
// expression that ignores case, and tries it on single lines. The first test pins the text made
// for one character, and the later ones check which links the whole expression accepts. This
// helper sets up matcher and scratch space anew for each call, and it reports a failed search as a
// test failure, so that an engine error does not pass for a line without a match.
bool finds(const std::string& pattern, const std::string& line) {
    SearchOptions o;
    o.regex = true;
    o.caseSensitive = false;
    const Matcher m = Matcher::compile(pattern, o);
    MatchScratch scratch(m);
    std::size_t start = 0, end = 0;
    const Matcher::Find r = m.find_in_line(line, 0, scratch, start, end);
    EXPECT_NE(r, Matcher::Find::Failed);
    return r == Matcher::Find::Found;
}

TEST(BacklinkPattern, PiecesPerCharacter) {
    struct Case { char32_t c; const char* piece; };
    // Letters and digits stand for themselves; punctuation may also carry a backslash or be
    // percent-encoded. Encoding works on the UTF-8 bytes, so U+00E9 becomes %C3%A9.
    const Case cases[] = {
        {U'N', "N"},
        {U'7', "7"},
        {U' ', "(?: |%20)"},
        {U'_', "(?:\\\\?_|%5F)"},
        {U'.', "(?:\\\\?\\.|%2E)"},
        {U'&', "(?:\\\\?\\&|&amp;|%26)"},
        {U'\u00E9', "(?:\u00E9|%C3%A9)"},
        {U'\U0001F600', "(?:\U0001F600|%F0%9F%98%80)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        EXPECT_EQ(backlink_char(c.c), reinterpret_cast<const char*>(c.piece));
    }
    const std::string note = backlink_pattern({"Note"});
    // The name group starts after a fixed 21 characters, so a change to the start of the
    // expression moves it and fails here.
    EXPECT_EQ(note.substr(21, 8), "(?:Note)");
    // No names give an empty group, not a missing one, so the expression stays valid.
    EXPECT_NE(backlink_pattern({}).find("(?:)"), std::string::npos);
}

TEST(BacklinkPattern, FindsLinksToTheNoteOnly) {
    const std::string p = backlink_pattern({"Note"});
    for (const char* line : {"[[Note]]", "see [[note|alias]] here", "[[folder/Note#Heading]]", "[[Note.md]]",
                             "[[ Note \\| alias]]", "[Text](Note.md)", "[Text](<sub/Note.md>)", "[Text](sub%2FNote.md)",
                             "[Text](Note.md#part)", "[ref]: Note.md", "<a href='Note.md'>", "<file:///x/Note.md>",
                             "Note.md", "   Note.md", "> <Note.md>", "Note (old)", "Note", "NOTE.MD \"Title\""}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(finds(p, line));
    }
    // The name must be whole, so MyNote and Notes fail. Plain text counts only from the start of
    // the line: "a Note.md" fails where "   Note.md" passes.
    for (const char* line : {"[[MyNote]]", "[Text](MyNote.md)", "[Text](sub/MyNote.md)", "Note taking is fun",
                             "a Note.md", "[[Notes]]", "[Text](Note.mdx/more)"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(finds(p, line));
    }
}

TEST(BacklinkPattern, EncodedEscapedAndSeveralNames) {
    const std::string spaced = backlink_pattern({"my note"});
    EXPECT_TRUE(finds(spaced, "[text](my%20note.md)"));
    EXPECT_TRUE(finds(spaced, "[[my note]]"));
    // The piece for a blank matches exactly one.
    EXPECT_FALSE(finds(spaced, "[[my  note]]"));

    const std::string under = backlink_pattern({"a_b"});
    EXPECT_TRUE(finds(under, "[[a\\_b]]"));
    EXPECT_TRUE(finds(under, "[x](a%5Fb.md)"));

    const std::string amp = backlink_pattern({"R&D"});
    for (const char* line : {"[[R&D]]", "[[R\\&D]]", "[[R&amp;D]]", "[x](R%26D.md)"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(finds(amp, line));
    }

    // Composed and decomposed forms of one name, as the application passes them.
    const std::string both = backlink_pattern({"caf\xC3\xA9", "cafe\xCC\x81"});
    EXPECT_TRUE(finds(both, "[[caf\xC3\xA9]]"));
    EXPECT_TRUE(finds(both, "[[cafe\xCC\x81]]"));
    EXPECT_TRUE(finds(both, "[x](caf%C3%A9.md)"));

    const std::string none = backlink_pattern({});
    // With an empty name, a link that names no note matches, and so does an empty line.
    EXPECT_TRUE(finds(none, ""));
    EXPECT_TRUE(finds(none, "[[]]"));
    EXPECT_TRUE(finds(none, "[[#Heading]]"));
}

}  // namespace
}  // namespace tovra::core

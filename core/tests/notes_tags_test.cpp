// The tags of one note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notes/tags.hpp"

namespace tovra::core {
namespace {

using Tags = std::vector<std::string>;

// Compares the tag list of whole notes with the expected one, including order and spelling. Tags
// from front matter come first, then those of the body in reading order, and a repeat that differs
// only in case is dropped in favour of the first form. The table tests hand their cases to one
// shared loop, while the tests of length, byte order mark and line ends call note_tags directly.
// The last test looks at without_blocks, which blanks math and comment blocks but keeps the layout
// of the text.
struct Case {
    const char* name;
    std::string text;
    Tags want;
};

// Takes a pointer range because the tables differ in length; end is one past the last case and is
// not read.
void check(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(note_tags(c->text), c->want);
    }
}

TEST(NoteTags, FrontMatterForms) {
    // The form of the value decides how it is split. An inline list splits at commas, so [my tag]
    // is one tag; a plain value with a comma also splits only there, and "a,b c" gives "a" and "b
    // c"; without a comma it splits at blanks. In "tags: #x" the value is a comment, which leaves
    // it empty and lets the "- a" lines below count as its list.
    const Case cases[] = {
        {"inline list, then body, duplicates by case",
         "---\ntags: [Idea, project/alpha]\n---\ntext #idea and #next", {"Idea", "project/alpha", "next"}},
        {"commas", "---\ntags: a, b\n---\n", {"a", "b"}},
        {"words", "---\ntags: a  b\n---\n", {"a", "b"}},
        {"quoted value split into words", "---\ntags: 'my tag'\n---\n", {"my", "tag"}},
        {"inline list item keeps its blank", "---\ntags: [my tag]\n---\n", {"my tag"}},
        {"block list", "---\ntags:\n- one\n  - '#two'\n-\n---\n", {"one", "two"}},
        {"comment opens a block list", "---\ntags: #x\n- a\n---\n", {"a"}},
        {"a hash value gives nothing", "---\ntags: #x\n---\n", {}},
        {"key compared exactly", "---\nTags: x\n tags: y\n---\n", {}},
        {"tag key", "---\ntag: solo\n---\n", {"solo"}},
        {"block list ends at a non-entry, which is read again", "---\ntags:\n- a\n-b\ntag: c\n---\n", {"a", "c"}},
        {"trailing comment and leading hashes", "---\ntags: '##a' #b\n---\n", {"a"}},
        {"comma inside words", "---\ntags: a,b c\n---\n", {"a", "b c"}},
        {"unclosed inline list, empty items", "---\ntags: [a, , #b\n---\n", {"a", "b"}},
        {"empty inline list", "---\ntags: []\n---\n", {}},
        {"unterminated front matter is body", "---\ntags: a\n", {}},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(NoteTags, BodyTagsWherePeopleWriteThem) {
    // A hash counts at the start of text, after a blank or after opening punctuation, so a star or
    // a letter before it rules it out. In the colour cases f00 and abc123 fall because they hold a
    // digit, fff and AaA because they repeat one letter. The words abc and face do neither, and
    // ab12c has five characters, which is no colour length.
    const Case cases[] = {
        {"start of a paragraph and after blanks", "#first and #second\n#third", {"first", "second", "third"}},
        {"after opening punctuation",
         "(#p) [#b] {#c} \"#d\" '#s' \xE2\x80\x9C#q\xE2\x80\x9D \xE2\x80\x98#r", {"p", "b", "c", "d", "s", "q", "r"}},
        {"ends at punctuation", "#tag, #end.", {"tag", "end"}},
        {"Unicode letters", "#\xE6\x97\xA5\xE6\x9C\xAC #caf\xC3\xA9", {"\xE6\x97\xA5\xE6\x9C\xAC", "caf\xC3\xA9"}},
        {"heading, quote, list and task", "# #h\n\n> #q\n\n- #l\n- [ ] #t", {"h", "q", "l", "t"}},
        {"a word before the hash", "a#b", {}},
        {"inside emphasis", "**#b** *#c*", {}},
        {"escaped", "\\#b", {}},
        {"link to a heading", "[text](#heading) [t](x.md#sec)", {}},
        {"link text counts", "[#linked](x.md)", {"linked"}},
        {"wiki links", "[[#Heading]] [[Note#Sec|#alias]] ![[#e]]", {}},
        {"numbers and hyphens", "#123 #-a #a- #1-2", {}},
        {"colour codes", "#fff #f00 #abc123 #ffffff #FFFFFF00 #aaaa #AaA", {}},
        {"hex-like words that stand", "#abc #face #bad-idea #ab12c #abcde", {"abc", "face", "bad-idea", "ab12c", "abcde"}},
        {"trailing slashes removed", "#a/b/ #a//", {"a/b", "a"}},
        {"case-insensitive duplicates keep the first form", "#Tag #tag #TAG #\xC3\x84rger #\xC3\xA4rger",
         {"Tag", "\xC3\x84rger"}},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(NoteTags, CodeMathCommentsAndHtmlHideTags) {
    // The span case depends on HTML being recognised, since a quote before the hash would
    // otherwise allow a tag, as "#d" in quotes shows above. A %% line that also holds its closing
    // marker hides only the part between the two, so #b after it counts. Math and comment blocks
    // end with the quote or list item that holds them, even when no closing marker follows.
    const Case cases[] = {
        {"fenced code", "```\n#code\n```\n#after", {"after"}},
        {"indented code", "text\n\n    #code", {}},
        {"inline code", "`#inline` #out", {"out"}},
        {"HTML block", "<div>\n#html\n</div>\n\n#after", {"after"}},
        {"inline HTML", "x <span title=\"#a\">y</span>", {}},
        {"display math", "$$\n#math\n$$\n#after", {"after"}},
        {"comment block", "%% start\n#hidden\nend %%\n#after", {"after"}},
        {"inline math", "$x #y$ and #z", {"z"}},
        {"dollars that are no math", "$5 #tag and $6", {"tag"}},
        {"escaped dollar", "\\$x #y$", {"y"}},
        {"inline comment", "%%note #z%% #w", {"w"}},
        {"inline comment over a soft break", "a %%x\n#y%% z #w", {"w"}},
        {"comment line with a closing marker is inline", "%% a %% #b", {"b"}},
        {"math marker inside a fence opens nothing", "```\n$$\n```\n#after", {"after"}},
        {"quoted block ends with the quote", "> %%\n> #hidden\n\n#shown", {"shown"}},
        {"indented block ends at a shallower line", "- item\n  $$\n  #hidden\n#shown", {"shown"}},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(NoteTags, TableCellsBeyondTheHeader) {
    // The first row has four cells under a header of two, and the tags of the extra cells must
    // come before #e of the next row. Collecting them after the whole table would give the wrong
    // order.
    const Case cases[] = {
        {"cells and extra cells in order", "| h | h |\n|---|---|\n| #a | b | #c | #d |\n| #e | f |",
         {"a", "c", "d", "e"}},
        {"cell without blanks", "|#x|y|\n|---|---|", {"x"}},
        {"empty row", "| h |\n|---|\n| | #e2 |", {"e2"}},
        {"empty header and row", "| |\n|---|\n| | #e3 |", {"e3"}},
        {"pipes inside code and wiki links", "| h | h |\n|---|---|\n| `a|b` | [[n|al]] | #z |", {"z"}},
        {"table in a quote", "> | h |\n> |---|\n> | x | #q |", {"q"}},
        {"table after other blocks", "# T\n\n---\n\n| |\n|---|\n| | #late |", {"late"}},
    };
    check(std::begin(cases), std::end(cases));
}

TEST(NoteTags, CapsTheTagAt199Characters) {
    const std::string letters(250, 'a');
    // A tag that is too long is cut, not dropped.
    EXPECT_EQ(note_tags("#" + letters), Tags{std::string(199, 'a')});
    std::string wide;
    for (int i = 0; i < 250; ++i) wide += "\xC3\xA9";
    // 398 bytes are 199 characters of two bytes, so the cap does not count bytes.
    EXPECT_EQ(note_tags("#" + wide), Tags{wide.substr(0, 398)});
}

TEST(NoteTags, ByteOrderMarkAndLineEnds) {
    // The mark must be skipped before the fence is looked for, or the block would not start the
    // note and "x" would be lost.
    EXPECT_EQ(note_tags("\xEF\xBB\xBF---\ntags: [x]\n---\n#y"), (Tags{"x", "y"}));
    EXPECT_EQ(note_tags("---\r\ntags: a\r\n---\r\n#b\r\n"), (Tags{"a", "b"}));
}

TEST(WithoutBlocks, BlanksLinesInPlace) {
    struct BlankCase {
        const char* name;
        std::string text;
        std::string want;
    };
    // Blanked characters become spaces and line feeds stay: the math block case has 11 bytes
    // before and after, so later positions still hold. The quote mark is blanked with its line,
    // which makes "> $$" four spaces.
    const BlankCase cases[] = {
        {"math block", "a\n$$\nx\n$$\nb", "a\n  \n \n  \nb"},
        {"unclosed comment runs to the end", "%%\nx\ny", "  \n \n "},
        {"quote ends the block", "> $$\n> x\ny", "    \n   \ny"},
        {"code fence keeps its lines", "```\n%%\n```", "```\n%%\n```"},
        {"indented four spaces opens nothing", "    $$\nx", "    $$\nx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(without_blocks(c.text), c.want);
    }
}

}  // namespace
}  // namespace tovra::core

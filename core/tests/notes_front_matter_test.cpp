// Front matter, titles, snippets and plain-text lines of notes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "notes/front_matter.hpp"

namespace tovra::core {
namespace {

using Map = std::map<std::string, std::string>;

// Feeds short literal notes to the front-matter and note-text functions and compares the results
// with exact strings. Most tests walk a table of named cases, and SCOPED_TRACE adds the name to a
// failure message. The EXPECT macros let the loop go on, so one run reports several bad rows. The
// tests move from the front-matter block through titles and single lines to snippets and backlink
// lines; they share no state and can run in any order. The helper here joins n copies of a piece
// to make input that is long enough to reach a limit.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

TEST(FrontMatterValues, ReadsFlatPairs) {
    struct Case {
        const char* name;
        std::string text;
        Map want;
    };
    // A # starts a comment only when a blank stands before it inside the value: "a #b" gives "a",
    // while "#fff" at the start of the value and "a#b" stay whole. A line that begins with white
    // space gives no pair, so " key: v" is passed over, but the blank before the colon in "k2 :"
    // is trimmed. Quotes end at the next equal quote, with no escapes, which is why "a\"b" yields
    // a and a backslash.
    const Case cases[] = {
        {"simple block", "---\ntitle: A\n---\nbody", {{"title", "A"}}},
        {"closing fence is the last line", "---\ntitle: A\n---", {{"title", "A"}}},
        {"dots close", "---\na: 1\n...\nb: 2", {{"a", "1"}}},
        {"fence lines may end in blanks", "---  \t\na: 1\n--- \n", {{"a", "1"}}},
        {"unterminated block", "---\ntitle: A\n", {}},
        {"no line feed after the fence", "---", {}},
        {"indented opening fence", " ---\na: 1\n---\n", {}},
        {"CR LF first line", "---\r\ntitle: A\r\n---\r\n", {}},
        {"inline comment", "---\ntags: a #b\n---\n", {{"tags", "a"}}},
        {"hash without blank before it", "---\ncolor: #fff\nx: a#b\n---\n", {{"color", "#fff"}, {"x", "a#b"}}},
        {"tab before a comment", "---\nx: v\t# note\n---\n", {{"x", "v"}}},
        {"single quotes, rest dropped", "---\nx: 'a' b\n---\n", {{"x", "a"}}},
        {"double quotes keep hash and blanks", "---\nx: \" q # r \"\n---\n", {{"x", " q # r "}}},
        {"unmatched quote stays", "---\nx: 'open\n---\n", {{"x", "'open"}}},
        {"no escapes in quotes", "---\nx: \"a\\\"b\"\n---\n", {{"x", "a\\"}}},
        {"later key wins", "---\na: 1\na: 2\n---\n", {{"a", "2"}}},
        {"key and value trimmed", "---\n key: v\nk2 :  v2  \n---\n", {{"k2", "v2"}}},
        {"skipped lines",
         "---\n# c: 1\n: x\n\tt: 2\n\xC2\xA0u: 3\nplain words\n- item\n\nok: 5\n---\n",
         {{"ok", "5"}}},
        {"value split at the first colon", "---\nurl: http://x:8/a\nempty:\n---\n",
         {{"url", "http://x:8/a"}, {"empty", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares whole maps, so a key that should have been skipped fails the case just as a
        // missing one does.
        EXPECT_EQ(values(c.text), c.want);
    }
}

TEST(FrontMatterValues, ReadsOnlyTheFirst65536Characters) {
    // Two-byte characters: the limit counts characters, not bytes.
    const std::string head = "---\na: b\n";
    const std::string pad = repeat("\xC3\xA9", 9) + "\n";  // 19 bytes, 10 characters, no colon
    // Grows to 100,006 bytes but only 52,639 characters: 9 for the head and 5,263 pads of 10. A
    // limit counted in bytes would stop before the closing fence and give an empty map.
    std::string within = head;
    while (within.size() < 100000) within += pad;
    within += "---\n";
    EXPECT_EQ(values(within), (Map{{"a", "b"}}));

    // The closing fence starts at character 65,534 and is cut to "--".
    std::string cut = head + std::string(65534 - head.size() - 1, 'x') + "\n---\n";
    // With its fence cut short the block counts as unterminated, so even the pair that was read
    // near the top is not reported.
    EXPECT_EQ(values(cut), Map{});
    // One x fewer moves the fence to character 65,533. Its three dashes then take the last three
    // places of the 65,536, and the line feed after them is not needed.
    std::string fits = head + std::string(65533 - head.size() - 1, 'x') + "\n---\n";
    EXPECT_EQ(values(fits), (Map{{"a", "b"}}));
}

TEST(FrontMatterBody, ReturnsTextAfterTheBlock) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    // The 20,000 lines of 5 characters put the closing fence past the 65,536 characters that
    // values reads. The body must still be found, or the whole block would show up as note text.
    const std::string long_block = "---\n" + repeat("k: v\n", 20000) + "---\nafter";
    // Without a complete block the input comes back unchanged, opening fence included. A complete
    // block with nothing after it gives an empty string instead.
    const Case cases[] = {
        {"no front matter", "# Title\ntext", "# Title\ntext"},
        {"block", "---\na: b\n---\nrest\n", "rest\n"},
        {"dots close", "---\na: b\n...\nrest", "rest"},
        {"closing line last", "---\na: b\n---", ""},
        {"unterminated", "---\na: b\nrest", "---\na: b\nrest"},
        {"CR LF is accepted", "---\r\na: b\r\n---\r\nrest", "rest"},
        {"only a fence", "---", "---"},
        {"no length limit", long_block, "after"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(body(c.text), c.want);
    }
}

TEST(NoteTitle, FrontMatterThenFirstLevelOneHeading) {
    struct Case {
        const char* name;
        std::string text;
        // An empty optional means that the note has no title, which differs from a title that is
        // an empty string.
        std::optional<std::string> want;
    };
    // The two sources are treated differently: a front-matter title is only trimmed and keeps its
    // stars, while heading text loses its inline marks. A heading left empty by that, such as "#
    // **", does not end the search. A fence closes only on a run of the same character at least as
    // long as its opening, so ~~~~ closes ~~~ but three backticks do not close four.
    const Case cases[] = {
        {"front-matter title, trimmed, not plain", "---\ntitle:  **My** Note \n---\n# Heading", "**My** Note"},
        {"blank title falls back", "---\ntitle: \"  \"\n---\n# Heading", "Heading"},
        {"BOM and CR LF", "\xEF\xBB\xBF\xEF\xBB\xBF---\r\ntitle: T\r\n---\r\n", "T"},
        {"closing hashes removed", "# Title #", "Title"},
        {"hash after a letter kept", "# C#", "C#"},
        {"hash needs a blank after it", "#Title", std::nullopt},
        {"tab after the hash", "#\tTabbed", "Tabbed"},
        {"link text", "# [Link](x.md)", "Link"},
        {"empty headings are passed over", "#\n# **\n#   #\n# Real", "Real"},
        {"deeper and setext headings are not titles", "## Two\nSetext\n===\n", std::nullopt},
        {"three spaces of indent allowed", "   # Indented", "Indented"},
        {"four spaces of indent is code", "    # Code", std::nullopt},
        {"backtick fence", "```\n# No\n```\n# Yes", "Yes"},
        {"tilde fence closed by a longer run", "~~~\n# No\n~~~~  \n# Yes", "Yes"},
        {"shorter run does not close", "````\n```\n# No\n````\n# Yes", "Yes"},
        {"other fence character does not close", "```\n~~~\n# No\n", std::nullopt},
        {"backtick in the info string: not a fence", "```js `x`\n# Real", "Real"},
        {"indented fence does not count", "    ```\n# Real", "Real"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(note_title(c.text), c.want);
    }
}

TEST(NoteTitle, ReadsAtMost400BodyLines) {
    const std::string front = "---\na: b\n---\n";
    EXPECT_EQ(note_title(front + repeat("text\n", 399) + "# Found"), "Found");
    EXPECT_EQ(note_title(front + repeat("text\n", 400) + "# Late"), std::nullopt);
}

TEST(Plain, DropsInlineMarks) {
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    };
    // Link destinations are matched with nested parentheses first; if they never balance, the
    // first closing one ends the link, so "[a](x(y) z" gives "a z". Single = and ~ stay because
    // only doubled ones are marks. An underscore stays inside a word, Cyrillic letters included,
    // and between blanks, but goes at the edge of a word, so __init__ becomes init. The last case
    // has an ideographic space, U+3000, which collapses like the others.
    const Case cases[] = {
        {"image and its alt text", "![alt text](img.png) after", "after"},
        {"image without destination stays", "![alt] x", "![alt] x"},
        {"wiki alias", "see [[Note|Alias]] and [[Other]]", "see Alias and Other"},
        {"embed", "![[Embed|Shown]]", "Shown"},
        {"unclosed wiki link runs to the end", "a [[b|c", "a c"},
        {"link text kept, through plain", "[**bold** text](u.md) end", "bold text end"},
        {"link destination with balanced parentheses", "[a](x(y) z) w", "a w"},
        {"unbalanced destination: first closing parenthesis", "[a](x(y) z", "a z"},
        {"unclosed destination ends the output", "x [text](unclosed more", "x text"},
        {"unclosed image destination ends the output", "x ![alt](unclosed more", "x"},
        {"bracket without destination", "[not a link] (x)", "[not a link] (x)"},
        {"code span kept unchanged", "`a*b* \\*` x", "a*b* \\* x"},
        {"code span closes on an equal run only", "``a ` b`` c", "a ` b c"},
        {"unclosed code span drops its opening run", "```unclosed", "unclosed"},
        {"escaped punctuation", "\\*x\\* \\[y\\]", "*x* [y]"},
        {"backslash before other characters", "a\\b c\\", "a\\b c\\"},
        {"emphasis stars dropped", "**bold** and *em*", "bold and em"},
        {"lone star between blanks", "a * b", "a * b"},
        {"underscore in a word or alone kept", "snake_case a _ b __init__", "snake_case a _ b init"},
        {"underscore emphasis", "_em_ x_", "em x"},
        {"underscore between non-Latin letters", "\xD0\xB0_\xD0\xB1", "\xD0\xB0_\xD0\xB1"},
        {"highlight and strike-through", "==mark== a=b ~~del~~ ~x", "mark a=b del ~x"},
        {"white space collapsed", "  many   spaces\t\there \xE3\x80\x80 end ", "many spaces here end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain(c.text), c.want);
    }
}

TEST(PlainLine, DropsBlockPrefixes) {
    struct Case {
        const char* name;
        std::string line;
        std::string want;
    };
    // Prefixes are peeled one after another: "> - [x] 1. Done" loses the quote mark, the bullet,
    // the box and the number in turn. A box is taken only straight after a list marker, so in "- [
    // ] [x] two" the second box is text. In a table row the pipes between cells become blanks, but
    // the pipe of a wiki alias belongs to the link and an escaped pipe stays as a plain one.
    const Case cases[] = {
        {"quote, bullet, task, ordered marker", "> - [x] 1. Done", "Done"},
        {"hyphen before a letter is text", "-Text", "-Text"},
        {"table row", "| a | b |", "a b"},
        {"wiki alias in a table row", "| [[Note|Alias]] | x |", "Alias x"},
        {"escaped pipe in a table row", "| a \\| b |", "a | b"},
        {"pipe inside a line that is no row", "a | b", "a | b"},
        {"six hashes", "###### six", "six"},
        {"seven hashes are text", "####### seven", "####### seven"},
        {"ordered markers", "2) item", "item"},
        {"ten digits are text", "1234567890. ten", "1234567890. ten"},
        {"digits without a blank after the dot", "3.14 pi", "3.14 pi"},
        {"task box needs a list marker", "[ ] not a task", "[ ] not a task"},
        {"task box only once per marker", "- [ ] [x] two", "[x] two"},
        {"markers alone", "  - ", ""},
        {"heading marker alone", "#", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain_line(c.line), c.want);
    }
}

TEST(IsRule, DashesEqualsAndDelimiterRows) {
    // The true cases hold at least one dash or equals sign and otherwise only pipes, colons and
    // blanks. That is why "| : |" and the empty line are no rules, and why one letter is enough to
    // spoil "--- x".
    const std::pair<const char*, bool> cases[] = {
        {"---", true},   {"|---|:--:|", true}, {"= =", true},   {" - - -\t", true},
        {"***", false},  {"___", false},       {"", false},      {"| : |", false},
        {"-a", false},   {"--- x", false},
    };
    for (const auto& [line, want] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(is_rule(line), want);
    }
}

TEST(Without, RemovesDelimitedSpans) {
    // A removed span leaves a line feed behind, so the text on its two sides is not joined into
    // one word or line.
    EXPECT_EQ(without("a<!--x-->b<!--y-->c", "<!--", "-->"), "a\nb\nc");
    EXPECT_EQ(without("a<!--x", "<!--", "-->"), "a<!--x");
    EXPECT_EQ(without("a<!--x-->b<!--y", "<!--", "-->"), "a\nb<!--y");
    // With the same marker at both ends the spans pair up from the left: the first %% opens, the
    // second closes, and the third has no partner and stays.
    EXPECT_EQ(without("%%a%% b %%c", "%%", "%%"), "\n b %%c");
    EXPECT_EQ(without("no markers", "%%", "%%"), "no markers");
}

TEST(NoteSnippet, SkipsNonProseAndJoinsSixLines) {
    const std::string note =
        "---\ntitle: T\n---\n"
        "# Heading\n"
        "<!-- hidden\ncomment -->\n"
        "%% private %%\n"
        "\n"
        "```python\n"
        "code line\n"
        "```\n"
        "---\n"
        "| a | b |\n"
        "|---|---|\n"
        "- [ ] **task**\n"
        "three\nfour\nfive\nsix\n";
    // Six lines are kept: "Heading", "code line", "a b", "task", "three" and "four". Comments,
    // blank lines, fences, the rule and the delimiter row do not use up a place, while the code
    // between the fences does.
    EXPECT_EQ(note_snippet(note), "Heading code line a b task three four");

    const std::string long_line = std::string(150, 'a') + " " + std::string(150, 'b');
    const std::string snippet = note_snippet(long_line + "\n" + long_line);
    // The cut falls inside the first line, at 150 + 1 + 49 = 200 characters, without an ellipsis.
    EXPECT_EQ(snippet, std::string(150, 'a') + " " + std::string(49, 'b'));

    // 200 characters, not bytes.
    std::string wide;
    for (int i = 0; i < 250; ++i) wide += "\xC3\xA9";
    // 200 two-byte characters make 400 bytes; a limit in bytes would leave 200.
    EXPECT_EQ(note_snippet(wide).size(), 400u);
    EXPECT_EQ(note_snippet("\xEF\xBB\xBF---\r\na: b\r\n---\r\nbody"), "body");
    // The lone opening fence has no partner, so it is read as body and dropped as a rule. The
    // starred line leaves nothing either, although is_rule does not accept it.
    EXPECT_EQ(note_snippet("---\n\n***\n"), "");
}

TEST(BacklinkLine, CutsAt300VisibleCharacters) {
    // The highlight marks are private-use characters of three bytes each, so neither a byte count
    // nor a plain character count gives the visible length.
    const std::string open = "\xEE\x80\x80";   // U+E000
    const std::string close = "\xEE\x80\x81";  // U+E001
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        const char* name;
        std::string line;
        std::string want;
    };
    // In the 290 + 20 case the cut falls after ten y, and the closing mark is put back before the
    // ellipsis so that the highlight does not stay open. When dropping marks leaves no visible
    // text, the trimmed source line is returned with its stars, so the entry is not blank.
    const Case cases[] = {
        {"exactly 300", std::string(300, 'x'), std::string(300, 'x')},
        {"301", std::string(301, 'x'), std::string(300, 'x') + ellipsis},
        {"markers are not counted", open + std::string(300, 'x') + close, open + std::string(300, 'x') + close},
        {"open highlight closed before the ellipsis", std::string(290, 'x') + open + std::string(20, 'y') + close,
         std::string(290, 'x') + open + std::string(10, 'y') + close + ellipsis},
        {"closed highlight before the cut", open + "a" + close + std::string(300, 'z'),
         open + "a" + close + std::string(299, 'z') + ellipsis},
        {"block prefixes and marks dropped", "- [ ] see " + open + "[[Note|Alias]]" + close,
         "see " + open + "Alias" + close},
        {"only markers left: the trimmed line", "  " + open + "**" + close + "  ", open + "**" + close},
        {"empty", "   ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backlink_line(c.line), c.want);
    }
}

}  // namespace
}  // namespace tovra::core

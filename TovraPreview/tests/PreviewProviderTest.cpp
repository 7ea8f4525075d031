// Reading a file's beginning, ending a cut text, the plain page and the settings' switches,
// on real files in temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <system_error>

#include "PreviewProvider.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra::preview;
using tovra::test::EnvGuard;
using tovra::test::TempDir;

namespace {

// One file to read and what textOf() must make of it: the bytes on disk, the resulting UTF-8 text,
// and whether that text reaches the end of the file. `whole` speaks of the limit, not of damage:
// "abc\xE2\x82" loses its last two bytes as an unfinished character and still counts as whole.
struct ReadCase {
    const char* name;
    std::string bytes;
    std::string text;
    bool whole;
};

std::string repeated(std::size_t n, char c = 'a') { return std::string(n, c); }

}  // namespace

// The limit counts bytes of the file, and a file of exactly kMostBytes is still whole. When the
// cut falls inside a character, the text ends before it: with "é" starting at the last allowed
// byte, kMostBytes - 1 bytes remain.
TEST(PreviewText, ReadsTheBeginningWithinTheLimit) {
    const std::vector<ReadCase> cases = {
        {"empty", "", "", true},
        {"exactly the limit", repeated(kMostBytes), repeated(kMostBytes), true},
        {"one byte more", repeated(kMostBytes + 1), repeated(kMostBytes), false},
        // "é" is two bytes; the limit falls between them.
        {"a character cut by the limit", repeated(kMostBytes - 1) + "\xC3\xA9" + "tail", repeated(kMostBytes - 1), false},
        {"an unfinished character at the end of a whole file", "abc\xE2\x82", "abc", true},
        {"byte-order mark and CR LF", "\xEF\xBB\xBF# Title\r\nline\r\nlone\rcarriage\r\n", "# Title\nline\nlone\rcarriage\n",
         true},
        {"NUL characters are text", std::string("a\0b", 3), std::string("a\0b", 3), true},
        {"a whole Windows-1252 file",
         "Le caf\xE9 \xE9tait ferm\xE9, mais la boulangerie \xE0 c\xF4t\xE9 vendait des \x93" "croissants\x94 "
         "pour 2 \x80 pi\xE8" "ce. Tr\xE8s appr\xE9" "ci\xE9 par les \xE9tudiants et les employ\xE9s du quartier.\n",
         "Le café était fermé, mais la boulangerie à côté vendait des “croissants” pour 2 € pièce. Très apprécié par "
         "les étudiants et les employés du quartier.\n",
         true},
        // Not UTF-8 and cut: no detection runs, Latin-1 of the first kMostBytes bytes.
        {"a long file that is not UTF-8", "\xE9\xE9\xE9\xE9" + repeated(kMostBytes),
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + repeated(kMostBytes - 4), false},
    };
    TempDir dir;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FileText read = PreviewProvider::textOf(dir.write("note.md", c.bytes));
        EXPECT_EQ(read.whole, c.whole);
        // The sizes are compared on their own, and the texts only as true or false, so that a
        // failure prints two numbers and not two texts as long as the limit.
        EXPECT_EQ(read.text.size(), c.text.size());
        EXPECT_TRUE(read.text == c.text);
    }
}

TEST(PreviewText, UndetectableBytesAreReadAsLatin1) {
    TempDir dir;
    // Control bytes that no encoding claims.
    const std::string bytes = "\x81\x8D\x8F\x90\x9D\xFF\xFE\x81";
    const FileText read = PreviewProvider::textOf(dir.write("odd.md", bytes));
    EXPECT_TRUE(read.whole);
    // Latin-1 gives each byte the code point of the same number, which takes two bytes in UTF-8
    // from 0x80 on: 0x81 becomes C2 81 and 0xFF becomes C3 BF. No byte is lost, so the eight bytes
    // give sixteen.
    EXPECT_EQ(read.text, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D\xC3\xBF\xC3\xBE\xC2\x81");
}

TEST(PreviewText, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    const auto fifo = dir / "pipe.md";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing writes to the FIFO: a blocking open would hang here.
    try {
        PreviewProvider::textOf(fifo);
        FAIL() << "a FIFO was read";
    } catch (const std::system_error& error) {
        // The type of the exception is not enough here: a missing file throws the same one. EINVAL
        // is what the program reports as "Invalid argument".
        EXPECT_EQ(error.code().value(), EINVAL);
    }
    EXPECT_THROW(PreviewProvider::textOf(dir / "missing.md"), std::system_error);
    EXPECT_THROW(PreviewProvider::textOf(dir.path()), std::system_error);
}

// Two steps are checked together: everything after the last blank line is dropped, then a block
// still open gets its closing line. In the case with four tildes, "x" falls away, "~~~" is too
// short to close the block, and so "~~~~" is added. Without a blank line nothing is dropped, but
// the block is closed all the same.
TEST(PreviewCut, EndsAtTheLastBlankLineWithOpenBlocksClosed) {
    const struct {
        const char* name;
        std::string text;
        std::string cut;
    } cases[] = {
        {"unfinished paragraph falls away", "one\n\ntwo\n\nthree unfini", "one\n\ntwo"},
        {"open backtick fence", "intro\n\n```js\ncode\n\nmore code\nunfinished", "intro\n\n```js\ncode\n```"},
        {"four tildes need four to close", "~~~~\ncode\n~~~\nstill\n\nx", "~~~~\ncode\n~~~\nstill\n~~~~"},
        {"open display math", "text\n\n$$\na+b\n\nrest", "text\n\n$$\na+b\n$$"},
        {"indented math marker with blanks", "  $$\t\nx\n\ny", "  $$\t\nx\n$$"},
        {"no blank line keeps everything", "no blank line\n```\ncode", "no blank line\n```\ncode\n```"},
        {"closed fence with trailing blanks", "```\ncode\n```  \n\nx", "```\ncode\n```  "},
        {"a longer run closes", "```\na\n`````\n\ny", "```\na\n`````"},
        {"text after the run does not close", "```\na\n``` x\n\ny", "```\na\n``` x\n```"},
        {"another character does not close", "```\na\n~~~\n\ny", "```\na\n~~~\n```"},
        {"no fence inside math", "$$\n```\n\nz", "$$\n```\n$$"},
        {"math inside a fence is code", "```\n$$\n```\n\nz", "```\n$$\n```"},
        {"indented fence", "   ```\ncode\n\nz", "   ```\ncode\n```"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewProvider::cut(c.text), c.cut);
    }
}

TEST(PreviewPage, PlainPageEscapesTheBodyAndTheTitlesMarkup) {
    // The body has "&" and "<" escaped, the title only "<". A ">" or a quotation mark stays as it
    // is in both places.
    EXPECT_EQ(PreviewProvider::plain("a & b < c > d \"e\"", "R&D <b>notes", "CSS"),
              "<!doctype html><html><head><meta charset=\"utf-8\"><title>R&D &lt;b>notes</title><style>CSS</style>"
              "</head><body><article id=\"write\"><pre>a &amp; b &lt; c > d \"e\"</pre></article></body></html>");
    EXPECT_EQ(PreviewProvider::title("/notes/R&D plan.md"), "R&D plan");
    // Only the last extension is removed, and a name without one is kept whole.
    EXPECT_EQ(PreviewProvider::title("/notes/archive.tar.md"), "archive.tar");
    EXPECT_EQ(PreviewProvider::title("README"), "README");
}

TEST(PreviewPage, StyleSheetEndsWithTheFixedRules) {
    const std::string css = PreviewProvider::styleSheet("body{}");
    EXPECT_TRUE(css.starts_with("body{}\n.ql-front-matter th { text-align: right;"));
    EXPECT_TRUE(css.ends_with("  .md-diagram-block:has(.ql-dark) { background: transparent; }\n}"));
    // The given sheet has no line break of its own, so the seven are the one that joins it to the
    // fixed rules and six within those. The sheet does not end with one.
    EXPECT_EQ(std::count(css.begin(), css.end(), '\n'), 7);
    EXPECT_TRUE(PreviewProvider::styleSheet("").starts_with("\n.ql-front-matter th"));
}

TEST(PreviewPage, WithoutRendererTheCutFileIsThePlainPageWithTheNotice) {
    TempDir dir;
    // Both folders exist but hold nothing, so there is neither a script nor a style sheet to load.
    // The provider can still be built and then has only its fixed rules as CSS.
    const PreviewProvider provider({dir.mkdir("empty-preview"), dir.mkdir("empty-web")});
    EXPECT_TRUE(provider.script().empty());
    EXPECT_TRUE(provider.css().starts_with("\n.ql-front-matter"));

    // The fence opened here is still open where the text is cut. It has to be closed before the
    // notice is added, or the rule and the notice would belong to the code block.
    const std::string long_text = "first <para>\n```\ncode\n\n" + repeated(kMostBytes);
    const std::string page = provider.providePreview(dir.write("R&D.md", long_text));
    EXPECT_TRUE(page.starts_with("<!doctype html><html><head><meta charset=\"utf-8\"><title>R&D</title>"));
    EXPECT_NE(page.find("<pre>first &lt;para>\n```\ncode\n```\n\n---\n\n"
                        "*The preview shows the beginning of the file. Open it in Tovra for all of it.*\n</pre>"), std::string::npos);

    // One byte fewer than a cut file: at exactly the limit nothing is missing, so no notice may
    // appear.
    const std::string whole = provider.providePreview(dir.write("whole.md", repeated(kMostBytes)));
    EXPECT_EQ(whole.find("The preview shows the beginning"), std::string::npos);
    // The plain page stands in for a missing renderer, not for a missing note: that error reaches
    // the caller.
    EXPECT_THROW(provider.providePreview(dir / "missing.md"), std::system_error);
}

TEST(PreviewFlags, OnlyBooleansOfTheTwelveKeysCount) {
    // What holds without usable settings. Keys absent here are absent from the result too, not
    // present as false, so an expected map has to list exactly the keys that were set.
    const Flags defaults{{"inlineMath", true}, {"highlight", true}, {"obsidian", true}};
    const struct {
        const char* name;
        std::optional<std::string> settings;
        Flags flags;
    } cases[] = {
        {"no file", std::nullopt, defaults},
        {"broken file", "{ \"autoLinks\": false, ", defaults},
        {"not an object", "[false]", defaults},
        {"Booleans replace and add",
         R"({"autoLinks": false, "inlineMath": false})",
         {{"autoLinks", false}, {"inlineMath", false}, {"highlight", true}, {"obsidian", true}}},
        {"every key",
         R"({"inlineMath": false, "latexDelimiters": true, "autoLinks": true, "alerts": false, "diagrams": false,
             "codeBlockMath": true, "highlight": false, "superscript": true, "subscript": true,
             "strictMarkdown": true, "smartPunctuation": true, "obsidian": false})",
         {{"inlineMath", false}, {"latexDelimiters", true}, {"autoLinks", true}, {"alerts", false},
          {"diagrams", false}, {"codeBlockMath", true}, {"highlight", false}, {"superscript", true},
          {"subscript", true}, {"strictMarkdown", true}, {"smartPunctuation", true}, {"obsidian", false}}},
        {"other types and keys ignored",
         R"({"alerts": "1", "subscript": 1, "superscript": null, "theme": "github", "aiEnabled": true, "diagrams": true})",
         {{"inlineMath", true}, {"highlight", true}, {"obsidian", true}, {"diagrams", true}}},
    };
    TempDir dir;
    EnvGuard xdg("XDG_CONFIG_HOME", dir.path().string());
    const auto file = dir / "tovra" / "settings.json";
    // Stops the test if the path lies anywhere else. The loop below deletes and rewrites this
    // file, which must never be a user's real settings.
    ASSERT_EQ(PreviewProvider::settingsPath(), file);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the previous case's file, so that "no file" is really without one. Removing
        // a file that does not exist is not an error, as on the first round.
        std::filesystem::remove(file);
        if (c.settings) tovra::test::writeFile(file, *c.settings);
        EXPECT_EQ(PreviewProvider::flags(), c.flags);
    }
}

// The path the application's settings store writes: $XDG_CONFIG_HOME when absolute, else
// $HOME/.config.
TEST(PreviewFlags, SettingsPathIsTheApplications) {
    TempDir dir;
    EnvGuard home("HOME", dir.path().string());
    {
        EnvGuard xdg("XDG_CONFIG_HOME", (dir / "config").string());
        EXPECT_EQ(PreviewProvider::settingsPath(), dir / "config" / "tovra" / "settings.json");
    }
    {
        // A relative value is passed over as if the variable were unset. The guard of the block
        // above has already ended, so the two values cannot mix.
        EnvGuard xdg("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(PreviewProvider::settingsPath(), dir / ".config" / "tovra" / "settings.json");
    }
    // std::nullopt removes the variable, which differs from setting it to an empty string.
    EnvGuard xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(PreviewProvider::settingsPath(), dir / ".config" / "tovra" / "settings.json");
}

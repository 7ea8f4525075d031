// EditorExtrasTest.cpp - the editor view's display-free parts: spelling with the real
// dictionary, the rich-text passes and pandoc, word classes.
#include <gtest/gtest.h>

#include <fstream>

#include "editor/EditorLimits.hpp"
#include "editor/LinkTarget.hpp"
#include "editor/PartsOfSpeech.hpp"
#include "editor/RichText.hpp"
#include "editor/SpellChecker.hpp"
#include "platform/Clock.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;
using tovra::test::TempDir;
using namespace std::chrono_literals;

// Checks the editor's helpers that work without a window: spell checking, the rich-text passes
// with pandoc, word classes and link resolution. They are called directly with small inputs, many
// of them in tables of cases, and their results compared with exact values. Positions in text are
// UTF-16 units throughout, so an emoji counts as two. The spelling and RTF tests need the en_US
// dictionary and pandoc installed and fail without them.
TEST(Spelling, WrapsFromBeyondTheTextAndIgnoresPerList) {
    const auto checker = SpellChecker::open("en_US");
    ASSERT_TRUE(checker) << "the en_US dictionary (hunspell-en-us) is missing";
    // "Teh ok": from 99 lies beyond the 6 characters, so the search wraps to the word at 0-3.
    const auto miss = checker->next("Teh ok", 99, {});
    ASSERT_TRUE(miss);
    EXPECT_EQ(miss->location, 0u);
    EXPECT_EQ(miss->length, 3u);
    EXPECT_EQ(miss->word, "Teh");
    EXPECT_FALSE(checker->next("All words here are right.", 0, {}));
    // Offsets in UTF-16 units, past an emoji; code-like words are left alone.
    const auto after = checker->next("😀 v2 snake_case wrongg", 0, {});
    ASSERT_TRUE(after);
    // The emoji takes units 0 and 1, "v2" 3 to 4 and "snake_case" 6 to 15, which puts "wrongg" at
    // 17. Counting code points would give 16, counting UTF-8 bytes 19.
    EXPECT_EQ(after->location, 17u);
    EXPECT_EQ(after->length, 6u);
    // The search starts at `from` and comes round to earlier words last.
    EXPECT_EQ(checker->next("aaax fine bbbx", 5, {})->word, "bbbx");
    // With "bbbx" ignored nothing is left from 5 onward, so the search wraps and returns "aaax" at
    // 0. When the ignored word is the only miss, as in the next line, the search ends with no
    // result instead of going round again.
    EXPECT_EQ(checker->next("aaax fine bbbx", 5, {"bbbx"})->word, "aaax");
    EXPECT_FALSE(checker->next("aaax", 0, {"aaax"}));
    EXPECT_FALSE(checker->suggestions("speling").empty());
}

TEST(Spelling, FindsTheLanguageOpenWouldTakeWithoutLoadingIt) {
    EXPECT_EQ(SpellChecker::availableLanguage("en_US"), "en_US");
    // A missing language gives nothing from either function, so a caller can ask here first and
    // expect open to agree.
    EXPECT_EQ(SpellChecker::availableLanguage("xx_NOPE"), std::nullopt);
    EXPECT_FALSE(SpellChecker::open("xx_NOPE"));
    const auto checker = SpellChecker::open();
    ASSERT_TRUE(checker);
    // Without an argument both functions choose the language themselves, and the two choices must
    // be the same one.
    EXPECT_EQ(SpellChecker::availableLanguage(), checker->language());
}

TEST(RichText, TurnsFormulasIntoTexAndDropsRemoteImages) {
    struct Case {
        const char* name;
        std::string html, want;
    };
    // The formula is present twice, as MathML and as a TeX annotation. The expected results hold
    // only the annotation's text, so the visible `<mi>` part must vanish with the rest of the
    // element.
    const std::string tex = R"(<semantics><mi>x</mi><annotation encoding="application/x-tex">x^2</annotation></semantics>)";
    const Case cases[] = {
        {"display", "<p><math display=\"block\">" + tex + "</math></p>", "<p>$$x^2$$</p>"},
        {"inline", "a <math>" + tex + "</math> b", "a $x^2$ b"},
        {"no annotation", "<math><mi>y</mi></math>", "<math><mi>y</mi></math>"},
        {"https image", R"(<p>a<img alt="x" src="https://example.com/a.png">b</p>)", "<p>ab</p>"},
        {"protocol-relative image", R"(<img src="//cdn.example/a.png" />)", ""},
        {"relative image", R"(<img src="images/a.png">)", R"(<img src="images/a.png">)"},
        {"file image", R"(<img src="file:///tmp/a.png">)", R"(<img src="file:///tmp/a.png">)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both passes run on each case, which also shows that they leave each other's input alone:
        // a formula has no image to drop, and an image no formula to convert. Remote means a host
        // is named, with or without a scheme; relative and file sources stay.
        EXPECT_EQ(RichText::dropRemoteImages(RichText::mathToTex(c.html)), c.want);
    }
    // Two formulas in a row each keep their own delimiters.
    EXPECT_EQ(RichText::mathToTex("<math>" + tex + "</math><math display=\"block\">" + tex + "</math>"), "$x^2$$$x^2$$");
}

TEST(RichText, PandocMakesRtfOfTheEditedHtml) {
    // The formula goes in as MathML and is looked for as "$e=mc^2$" below, so the conversion to
    // TeX happens within toRtf. Ten times the usual limit leaves room for a slow start of pandoc.
    const auto rtf = RichText::toRtf("<p>Hello <b>bold</b> <math>" +
                                         std::string(R"(<annotation encoding="application/x-tex">e=mc^2</annotation>)") +
                                         "</math></p>",
                                     kRichTextTimeout * 10);
    ASSERT_TRUE(rtf) << "pandoc is missing or failed";
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(rtf->rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf->find("bold"), std::string::npos);
    EXPECT_NE(rtf->find("$e=mc^2$"), std::string::npos);
    // Shell characters in the HTML are only text to pandoc.
    EXPECT_TRUE(RichText::toRtf("<p>$(touch /tmp/never) `x` ; | &amp;</p>", kRichTextTimeout * 10));
    // A limit too short for pandoc to start gives nothing, promptly.
    EXPECT_FALSE(RichText::toRtf(std::string(200000, 'a'), std::chrono::milliseconds(1)));
}

TEST(PartsOfSpeech, TagsInUtf16Offsets) {
    using Tag = PartsOfSpeech::Tag;
    EXPECT_TRUE(PartsOfSpeech::tags({}).empty());
    const auto result = PartsOfSpeech::tags({"", "The dog runs quickly.", "😀 the cat", "and, the . ! it"});
    // One result for each input, in the same order, even for an empty string; a caller can pair
    // them by index.
    ASSERT_EQ(result.size(), 4u);
    EXPECT_TRUE(result[0].empty());
    // Each row is start, end and class, with the end exclusive: "dog" covers units 4 to 6 and is
    // given as 4, 7.
    EXPECT_EQ(result[1], (std::vector<Tag>{{4, 7, "noun"}, {8, 12, "verb"}, {13, 20, "adverb"}}));
    // The emoji counts two units before "cat".
    EXPECT_EQ(result[2], (std::vector<Tag>{{7, 10, "noun"}}));
    // Determiners, pronouns and punctuation give no rows.
    EXPECT_EQ(result[3], (std::vector<Tag>{{0, 3, "conjunction"}}));
}

TEST(LinkTarget, ResolvesAddressesAndFilesAgainstTheDocumentsFolder) {
    TempDir dir;
    const auto folder = dir.mkdir("My Notes");
    // This folder makes "Idea/" resolve to a folder as it stands. "notes/Idea" finds nothing on
    // disk and so gets ".md" added.
    dir.mkdir("My Notes/Idea");
    using LinkKind = LinkTarget::Kind;
    struct Case {
        const char* name;
        const char* href;
        bool titled;  // the document has a file, in `folder`
        LinkKind kind;
        std::string want;  // the address, or the file's path
    };
    const Case cases[] = {
        {"a web address as written", "https://example.org/a%20b?q=1#f", true, LinkKind::address,
         "https://example.org/a%20b?q=1#f"},
        {"the scheme in any case", "HTTP://example.org", true, LinkKind::address, "http://example.org"},
        {"a space written as is", "https://example.org/a b", true, LinkKind::address, "https://example.org/a%20b"},
        {"a mail address in an untitled document", "mailto:a@example.org", false, LinkKind::address,
         "mailto:a@example.org"},
        {"a script", "javascript:alert(1)", true, LinkKind::none, ""},
        {"another scheme", "ftp://example.org/x", true, LinkKind::none, ""},
        {"a fragment alone", "#top", true, LinkKind::none, ""},
        {"nothing", "", true, LinkKind::none, ""},
        {"relative: decoded, fragment dropped", "Other%20Note.md#Part%202", true, LinkKind::file,
         (folder / "Other Note.md").string()},
        {"up a folder, query dropped", "../x/./y.md?q=1", true, LinkKind::file, (dir / "x/y.md").string()},
        {"a percent sign taken as itself", "100%.md", true, LinkKind::file, (folder / "100%.md").string()},
        {"no extension and nothing there: a note", "notes/Idea", true, LinkKind::file,
         (folder / "notes/Idea.md").string()},
        {"no extension, a folder there", "Idea/", true, LinkKind::file, (folder / "Idea").string()},
        {"a file address", "file:///tmp/%C3%9Cber.md", false, LinkKind::file, "/tmp/\u00dcber.md"},
        {"an absolute path in an untitled document", "/tmp/a.md", false, LinkKind::file, "/tmp/a.md"},
        {"a relative path in an untitled document", "a.md", false, LinkKind::none, ""},
        {"another computer's file", "file://host/x.md", true, LinkKind::none, ""},
        {"an encoded slash", "a%2Fb.md", true, LinkKind::none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An untitled document has no folder to resolve against: "a.md" then gives nothing, while
        // absolute paths and full addresses still work.
        const auto target = LinkTarget::resolve(c.href, c.titled ? std::optional(folder) : std::nullopt);
        EXPECT_EQ(target.kind, c.kind);
        // For a rejected link the wanted text is empty, so this also checks that no file path is
        // left in the target.
        EXPECT_EQ(target.kind == LinkKind::address ? target.address : target.file.string(), c.want);
    }
}

// SuggestedNameTest.cpp - names proposed for untitled documents.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "document/MarkdownDocument.hpp"
#include "testing/DocumentFixtures.hpp"

using tovra::MarkdownDocument;

namespace {

// Joins `n` copies of `s`; zero or less gives an empty string.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

// The table covers where the name comes from and how markup is stripped. An empty `want` means
// that the text offers no name: "***" is the first line with text but leaves nothing, and the
// later line is not tried.
TEST(SuggestedName, FromFrontMatterOrFirstLine) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> want;
    } cases[] = {
        {"front-matter title", "---\ntitle: Trip\n---\n# Ignored\n", "Trip"},
        {"empty title falls back to the body", "---\ntitle: \"\"\n---\n\n# Ignored\n", "Ignored"},
        {"front matter closed by dots", "---\nauthor: me\n...\nBody line\n", "Body line"},
        {"no closing line", "---\ntitle: Trip\n", "---"},
        {"heading with separators", "# Plan: Q3/Q4 #\n", "Plan - Q3 - Q4"},
        {"task list with emphasis", "- [x] **Buy** milk\n", "Buy milk"},
        {"only the first line with text is tried", "\n  \t\n***\nLater text\n", std::nullopt},
        {"blank text", "\n \n\t\n", std::nullopt},
        {"nested prefixes", "> 1. ## Quoted _heading_\n", "Quoted heading"},
        {"links, images and tags", "See [the docs](http://x.y/z) and ![a chart](c.png) <b>now</b>",
         "See the docs and a chart now"},
        {"autolink keeps its address", "Mail <me@example.org> or <https://tovra.app>",
         "Mail me@example.org or https - tovra.app"},
        {"trailing full stops and blanks", "  Notes for today...  \n", "Notes for today"},
        {"CR LF text", "Title \r\nmore\r\n", "Title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkdownDocument::suggestedName(c.text), c.want);
    }
}

// The limit counts what a reader sees as characters, not bytes or code points. A longer text is
// cut to 60 and then back to its last space, if it has one: 58 accented letters, a space and "ab"
// make 61, so the cut drops the space and the "a" and leaves 58.
TEST(SuggestedName, CutsAtSixtyUserPerceivedCharacters) {
    const std::string e = "e\u0301";                          // e and a combining acute: one character
    // Three code points, 11 bytes in UTF-8, yet it counts as one; a cut inside it would leave a
    // different emoji.
    const std::string coder = "\U0001F469\u200D\U0001F4BB";   // woman technologist: one character
    struct Case {
        const char* name;
        std::string text;
        std::string want;
    } cases[] = {
        {"cut before the last space", repeat("abcdefghi ", 7), repeat("abcdefghi ", 5) + "abcdefghi"},
        {"a word ending at the 60th character goes too", "xxxxx " + std::string(54, 'y') + " z", "xxxxx"},
        {"61 letters without a space keep 60", std::string(61, 'a'), std::string(60, 'a')},
        {"exactly 60 characters stay whole", repeat(coder, 30) + " " + repeat(coder, 29),
         repeat(coder, 30) + " " + repeat(coder, 29)},
        {"emoji sequences are never split", repeat(coder, 61), repeat(coder, 60)},
        {"combining marks count with their letter", repeat(e, 58) + " ab", repeat(e, 58)},
        {"61 accented letters keep 60", repeat(e, 61), repeat(e, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkdownDocument::suggestedName(c.text), std::optional<std::string>(c.want));
    }
}

TEST(SuggestedName, TheSavePanelProposesItWithTheDefaultExtension) {
    tovra::test::DocumentHarness h;
    auto heading = h.untitled();
    heading->applyChanges(tovra::test::delta(0, 1, 0, 0, "# Trip to *Lyon*\n\nbody"));
    // The extension is taken from the default name passed in, so "Untitled" without one gives a
    // name without one.
    EXPECT_EQ(heading->savePanelName("Untitled.md"), "Trip to Lyon.md");
    EXPECT_EQ(heading->savePanelName("Untitled"), "Trip to Lyon");

    auto blank = h.untitled();
    blank->applyChanges(tovra::test::delta(0, 1, 0, 0, "\n  \n"));
    EXPECT_EQ(blank->savePanelName("Untitled.md"), "Untitled.md") << "no usable line keeps the default";

    // A document that already has a file keeps its name, even though its heading would suggest
    // "Other".
    const auto saved = h.open(h.files.write("kept.md", "# Other\n"));
    EXPECT_EQ(saved->savePanelName("kept.md"), "kept.md");
}

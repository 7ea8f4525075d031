// Action files, writing styles and excluded folders.
#include <gtest/gtest.h>

#include "ai/ai_action.hpp"
#include "ai_test_support.hpp"

using namespace tovra::core;

namespace {

using ai_test::repeat;

std::string crlf(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const std::string kIntro =
    "The writer's instructions for documents in this folder follow. Follow them where they apply, "
    "unless they conflict with the rules above or the instruction.";

}  // namespace

TEST(AiAction, ReadsTheFrontMatterAndPrompt) {
    const std::string clean =
        "---\n"
        "name: Translate to German\n"
        "change: Translate\n"
        "param:  German \n"
        "model: gpt-4o\n"
        "options: keep links, ,Formal ,, two words ,\n"
        "context: SELECTION\n"
        "place: Below\n"
        "---\n"
        "\n"
        "  Translate the text.\n"
        "  Keep the formatting.\n"
        "\n";
    const AiAction want{"Translate to German", "translate", "German", "gpt-4o",
                        {"keep links", "Formal", "two words"}, "selection", "below",
                        "Translate the text.\n  Keep the formatting."};
    EXPECT_EQ(ai_action(clean), want);
    EXPECT_EQ(ai_action("\xEF\xBB\xBF\xEF\xBB\xBF" + crlf(clean)), want) << "byte-order marks and CR LF";
}

TEST(AiAction, DefaultsAndAcceptedValues) {
    struct Case {
        const char* name;
        std::string text;
        AiAction want;
    };
    const Case cases[] = {
        {"no front matter: every default, whole text as prompt", "  Fix the spelling.\n\n",
         {std::nullopt, "rewrite", std::nullopt, std::nullopt, {}, "nearby", "replace", "Fix the spelling."}},
        {"blank values are absent; unknown values fall back",
         "---\nname: \"  \"\nchange: summarise\ncontext: page\nplace: replace\nparam:\n---\nP",
         {std::nullopt, "rewrite", std::nullopt, std::nullopt, {}, "nearby", "replace", "P"}},
        {"explicit defaults and other accepted values",
         "---\nchange: REWRITE\ncontext: Document\nplace: ABOVE\noptions: ,\n---\n",
         {std::nullopt, "rewrite", std::nullopt, std::nullopt, {}, "document", "above", ""}},
        {"case kept where it is not compared", "---\nname: Mermaid Chart\nchange: MerMaid\nmodel: Claude-X\n---\nDraw",
         {"Mermaid Chart", "mermaid", std::nullopt, "Claude-X", {}, "nearby", "replace", "Draw"}},
        {"unclosed front matter is all prompt", "---\nname: X\n",
         {std::nullopt, "rewrite", std::nullopt, std::nullopt, {}, "nearby", "replace", "---\nname: X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ai_action(c.text), c.want);
    }
}

TEST(AiAction, WithStyle) {
    const std::vector<AiMessage> none = {{"user", "Q"}};
    const std::vector<AiMessage> two = {{"user", "Q"}, {"system", "First"}, {"system", "Second"}};
    auto block = [](const std::string& style) { return kIntro + "\n<instructions>\n" + style + "\n</instructions>"; };

    for (const char* blank : {"", " \n\t", "\xEF\xBB\xBF\xEF\xBB\xBF", "\xEF\xBB\xBF  \n"}) {
        EXPECT_EQ(ai_with_style(two, blank), two);
    }
    EXPECT_EQ(ai_with_style(none, "\xEF\xBB\xBF  Use British spelling.\n"),
              (std::vector<AiMessage>{{"system", block("Use British spelling.")}, {"user", "Q"}}));
    EXPECT_EQ(ai_with_style(two, "Short."),
              (std::vector<AiMessage>{{"user", "Q"}, {"system", "First\n\n" + block("Short.")}, {"system", "Second"}}));

    // Cut at 8000 characters, not bytes.
    const std::string long_style = repeat("\xC3\xA9", 8000) + "tail";
    EXPECT_EQ(ai_with_style({}, long_style).front().content, block(repeat("\xC3\xA9", 8000)));
}

TEST(AiAction, StylePlaces) {
    using Places = std::vector<std::string>;
    struct Case {
        const char* dir;
        const char* home;
        Places want;
    };
    const Case cases[] = {
        {"/home/u", "/home/u", {"/home/u/AI.md"}},
        {"/home/u/", "/home/u", {"/home/u/AI.md"}},
        {"/home/u", "/home/u//", {"/home/u/AI.md"}},
        {"/home//u/.", "/home/u", {"/home//u/./AI.md"}},
        {"/home/u/notes/drafts", "/home/u/", {"/home/u/notes/drafts/AI.md", "/home/u/notes/AI.md", "/home/u/AI.md"}},
        {"/home/u/notes//drafts/", "/home/u", {"/home/u/notes//drafts/AI.md", "/home/u/notes/AI.md", "/home/u/AI.md"}},
        {"/", "/home/u", {"/AI.md"}},
        {"/srv/docs", "/home/u", {"/srv/docs/AI.md", "/srv/AI.md", "/AI.md"}},
        {"/home/uv/x", "/home/u", {"/home/uv/x/AI.md", "/home/uv/AI.md", "/home/AI.md", "/AI.md"}},
        {"docs/a", "/home/u", {"docs/a/AI.md", "docs/AI.md", "AI.md"}},
        {"./docs", "/home/u", {"./docs/AI.md", "./AI.md", "AI.md"}},
        {"", "/home/u", {"AI.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " in " + c.home);
        EXPECT_EQ(ai_style_places(c.dir, c.home), c.want);
    }
}

TEST(AiAction, Excluded) {
    struct Case {
        const char* path;
        std::vector<std::string> folders;
        bool want;
    };
    const Case cases[] = {
        {"/home/u/private", {"/home/u/private"}, true},
        {"/home/u/private/a/b.md", {"/home/u/private/"}, true},
        {"/home/u//private/./b.md", {"/home/u/private"}, true},
        {"/home/u/privateer/b.md", {"/home/u/private"}, false},
        {"/home/u/Private/b.md", {"/home/u/private"}, false},
        {"/home/u/x/../private/b.md", {"/home/u/private"}, false},
        {"home/u/private/b.md", {"/home/u/private"}, false},
        {"/anything.md", {"", "/"}, true},
        {"/home/u/b.md", {"", "/srv"}, false},
        {"/home/u/b.md", {}, false},
        {"notes/a.md", {"notes"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ai_excluded(c.path, c.folders), c.want);
    }
}

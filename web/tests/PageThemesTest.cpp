// Themes in a shown view: the computed colours and fonts of a built-in theme in light and dark,
// a user theme over it, a broken user file keeping the last good look, a preset replacing a
// built-in, the font setting's generic families, the first-line indent kept to the note's own
// paragraphs, and family names that stay one CSS string whatever they hold.
#include "PageFixture.hpp"

namespace tovra::test {
namespace {

constexpr const char* kLook =
    "const page = getComputedStyle(document.querySelector('#editor .cm-editor'));"
    "const body = getComputedStyle(document.body);"
    "return {page: page.backgroundColor, ink: body.color, font: body.fontFamily};";

json settings(const std::string& theme, const std::string& font = "theme") {
    return {{"appearance", {{"theme", theme}, {"themeDark", ""}, {"font", font}}}};
}

class PageThemesTest : public PageTest {
protected:
    void TearDown() override {
        setDark(false);
        PageTest::TearDown();
    }

    /// Switches GTK's dark style, which the page's colour scheme follows, and waits until it does.
    void setDark(bool dark) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
        for (const auto& view : views) {
            EXPECT_TRUE(pumpUntil([&] {
                const auto matches = runScript(view->webView(), "return matchMedia('(prefers-color-scheme: dark)').matches;");
                return matches.value == json(dark);
            }));
        }
    }

    /// The look once the page's background reads `page`; the last look read otherwise.
    json lookBecomes(MirrorWindow& window, const std::string& page) {
        json look;
        pumpUntil([&] { return (look = window.js(kLook))["page"] == page; });
        return look;
    }
};

TEST_F(PageThemesTest, BuiltInThemeInLightAndDark) {
    SharedDocument shared("# Title\n\ntext\n");
    const auto window = MirrorWindow::open(shared, openView());
    window->attach({{"settings", settings("github")}});
    auto look = lookBecomes(*window, "rgb(255, 255, 255)");
    EXPECT_EQ(look["page"], "rgb(255, 255, 255)");
    EXPECT_EQ(look["ink"], "rgb(31, 35, 40)");
    EXPECT_NE(look["font"].get<std::string>().find("Segoe UI"), std::string::npos) << look;

    setDark(true);
    look = lookBecomes(*window, "rgb(13, 17, 23)");
    EXPECT_EQ(look["page"], "rgb(13, 17, 23)");
    EXPECT_EQ(look["ink"], "rgb(230, 237, 243)");

    // The font setting's generic names become generic families.
    window->ask("settings.apply", {{"settings", settings("github", "serif")}});
    EXPECT_EQ(window->js(kLook)["font"], "serif");
    window->ask("settings.apply", {{"settings", settings("github", "mono")}});
    EXPECT_EQ(window->js(kLook)["font"], "monospace");
}

TEST_F(PageThemesTest, UserThemesAndPresets) {
    SharedDocument shared("text\n");
    const auto window = MirrorWindow::open(shared, openView());
    const json mine{{"$file", "mine.json"}, {"$rev", 1}, {"id", "mine"}, {"label", "Mine"}, {"extends", "github"},
                    {"dark", {{"page.background", "#101010"}}}};
    window->attach({{"settings", settings("mine")},
                    {"userThemes", {{"themes", {mine}}, {"css", "body { letter-spacing: 1px; }"}, {"lastGood", json::array()}}}});
    auto look = lookBecomes(*window, "rgb(255, 255, 255)");
    EXPECT_EQ(look["ink"], "rgb(31, 35, 40)");
    EXPECT_EQ(window->js("return getComputedStyle(document.body).letterSpacing;"), "1px");
    setDark(true);
    look = lookBecomes(*window, "rgb(16, 16, 16)");
    // The other dark colours are github's.
    EXPECT_EQ(look["ink"], "rgb(230, 237, 243)");
    setDark(false);

    // A broken save of the file: the page reports it and keeps the last good look.
    const json broken{{"$file", "mine.json"}, {"$rev", 2}, {"id", "mine"}, {"extends", "nothing"}};
    const auto answer = window->ask("theme.user", {{"themes", {broken}}, {"css", ""}, {"lastGood", {mine}}});
    EXPECT_EQ(answer["errors"], (json{{{"file", "mine.json"}, {"error", "missing page"}}}));
    EXPECT_EQ(answer["taken"], json::array({mine}));
    EXPECT_EQ(answer["files"], json::array({"mine.json"}));
    window->ask("settings.apply", {{"settings", settings("mine")}});
    EXPECT_EQ(window->js(kLook)["page"], "rgb(255, 255, 255)");

    // A preset replaces the built-in github, and what extends it.
    const json preset = {{"id", "github"}, {"page", {{"background", "#123456"}, {"textPrimary", "#fefefe"}}},
              {"typography", {{"body", {{"families", {"serif"}}}}}}};
    EXPECT_EQ(window->ask("theme.presets", {{"presets", {preset}}}), json::object());
    window->ask("settings.apply", {{"settings", settings("github")}});
    look = lookBecomes(*window, "rgb(18, 52, 86)");
    EXPECT_EQ(look["ink"], "rgb(254, 254, 254)");
    EXPECT_EQ(look["font"], "serif");
    EXPECT_TRUE(window->ask("theme.presets", {{"presets", "no"}}).contains("error"));
}

TEST_F(PageThemesTest, FirstLineIndentTakesOnlyTheNotesOwnParagraphs) {
    SharedDocument shared("Intro\n\nBody text\n\n- item\n- next\n\n1. first\n\n> quoted\n\n- [ ] task\n\nLast\n");
    const auto window = MirrorWindow::open(shared, openView());
    const json appearance{{"theme", "github"}, {"themeDark", ""}, {"indentFirstLine", true}};
    window->attach({{"mode", "live"}, {"selection", {{"anchor", 0}, {"head", 0}}}, {"settings", {{"appearance", appearance}}}});
    const std::string read = "return [...document.querySelectorAll('.cm-live-indent')].map((l) => l.textContent);";
    json indented;
    EXPECT_TRUE(pumpUntil([&] { return (indented = window->js(read)) == json{"Body text", "Last"}; })) << indented;
}

TEST_F(PageThemesTest, FamilyNamesStayInsideTheirStrings) {
    // A theme file or a restored backup can carry any text as a family name.
    const std::string escape = "A\n}\nbody { letter-spacing: 9px; }\n:root {";
    SharedDocument shared("text\n");
    const auto window = MirrorWindow::open(shared, openView());
    const json mine{{"$file", "mine.json"}, {"$rev", 1}, {"id", "mine"}, {"extends", "github"},
                    {"typography", {{"body", {{"families", {escape, "serif"}}}}}}};
    window->attach({{"settings", settings("mine")}, {"userThemes", {{"themes", {mine}}, {"css", ""}, {"lastGood", json::array()}}}});
    lookBecomes(*window, "rgb(255, 255, 255)");
    EXPECT_EQ(window->js("return getComputedStyle(document.body).letterSpacing;"), "normal");
    EXPECT_EQ(window->js("return document.getElementById('tovra-theme').sheet.cssRules.length;"), 2);
    EXPECT_EQ(window->js("return getComputedStyle(document.documentElement).getPropertyValue('--tovra-theme-font')"
                         ".includes('letter-spacing');"),
              true);

    for (const std::string font : {escape, std::string("B\" \\ </style>")}) {
        SCOPED_TRACE(font);
        window->ask("settings.apply", {{"settings", settings("github", font)}});
        EXPECT_EQ(window->js("return getComputedStyle(document.body).letterSpacing;"), "normal");
        // Taken as one family name, not dropped as an invalid value.
        EXPECT_EQ(window->js("return document.documentElement.style.getPropertyValue('--tovra-font') !== '';"), true);
    }
}

}  // namespace
}  // namespace tovra::test

// ThemeModelTest.cpp - reading theme objects, the colour grammar, the built-in order, the
// choice of theme and the merge of user themes over built-ins.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "settings/Defaults.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TempDir.hpp"
#include "themes/Theme.hpp"
#include "themes/ThemeColors.hpp"
#include "themes/ThemeLibrary.hpp"

#include "ThemeObjects.hpp"

using nlohmann::json;

namespace tovra {
namespace {

using test::themeObject;

// Reads the smallest theme with `extra` merged over it. A refused object throws, so the test fails
// there instead of using an empty optional. The merge is a JSON merge patch, in which a null
// member removes a key but a null inside an array stays.
Theme parsed(const json& extra) {
    const auto theme = Theme::parse(themeObject("t", extra), false);
    if (!theme) throw std::runtime_error("not a theme");
    return *theme;
}

// Tells an absent key (no value) from a present one, which the tables below need because a missing
// tile colour is a result of its own.
std::optional<std::string> tile(const Theme& theme, const std::string& key) {
    const auto found = theme.tile.find(key);
    return found == theme.tile.end() ? std::nullopt : std::optional(found->second);
}

TEST(ThemeParse, RequiredContainers) {
    EXPECT_TRUE(Theme::parse(themeObject("a"), false));
    // One fault each: no id, an id that is a number, a page that is a string, typography without a
    // body, no typography, a body that is a string, and a value that is no object.
    const json refused[] = {
        json{{"page", json::object()}, {"typography", {{"body", json::object()}}}},
        json{{"id", 1}, {"page", json::object()}, {"typography", {{"body", json::object()}}}},
        json{{"id", "a"}, {"page", "#ffffff"}, {"typography", {{"body", json::object()}}}},
        json{{"id", "a"}, {"page", json::object()}, {"typography", json::object()}},
        json{{"id", "a"}, {"page", json::object()}},
        json{{"id", "a"}, {"page", json::object()}, {"typography", {{"body", "x"}}}},
        json::array(),
    };
    for (const auto& object : refused) EXPECT_FALSE(Theme::parse(object, false)) << object.dump();

    const auto theme = Theme::parse(themeObject("plain"), true);
    // What a theme gets when it names nothing but its containers: the id serves as label, the note
    // is empty and the page is the system's text background. The second argument of parse becomes
    // `user`.
    EXPECT_EQ(theme->label, "plain");
    EXPECT_EQ(theme->note, "");
    EXPECT_EQ(theme->page, "system:textBackground");
    EXPECT_TRUE(theme->user);
    EXPECT_TRUE(theme->tile.empty());
}

TEST(ThemeParse, BodySize) {
    struct Case { json size; double want; };
    // Sizes count in pixels and must be strings: "17.5px" is read, while "1.2rem" and the bare
    // number 18 give the default of 16. A null here means that the size key is left out.
    const Case cases[] = {
        {"18px", 18}, {"17.5px", 17.5}, {"1.2rem", 16}, {18, 16}, {nullptr, 16}, {"+20px", 20},
        // Not finite or not above zero: the default, so no view converts them to whole numbers.
        {"inf", 16}, {"nan", 16}, {"1e999", 16}, {"-infpx", 16}, {"0px", 16}, {"-3px", 16}, {"", 16},
    };
    for (const auto& c : cases) {
        json body = json::object();
        // The key is added only for a case that has a value, so the null case tests a body without
        // a size and not one whose size is null.
        if (!c.size.is_null()) body["size"] = c.size;
        EXPECT_EQ(parsed({{"typography", {{"body", body}}}}).size, c.want) << c.size.dump();
    }
}

TEST(ThemeParse, FirstLineIndent) {
    struct Case { json indent; bool want; };
    // Asks whether the text stands for something other than zero. Surrounding blanks, a plus sign,
    // the case of the unit and extra decimals do not matter, so "0.00REM" is no indent. A bare "1"
    // is one, but the number 2 is not, because it is no string.
    const Case cases[] = {
        {"0", false}, {"0px", false}, {"  0em \n", false}, {"+0%", false}, {"0.00REM", false}, {"", false},
        {"0.0rem", false}, {"2em", true}, {"0.5em", true}, {"1", true}, {"1.5em", true}, {2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed({{"paragraph", {{"firstLineIndent", c.indent}}}}).indents, c.want) << c.indent.dump();
}

TEST(ThemeParse, FamiliesAndHeadings) {
    const auto theme = parsed({{"label", "L"},
                               {"description", "D"},
                               {"typography", {{"body", {{"families", {"Serif A", "serif"}}}},
                                               {"headings", {{{"weight", "700"}}}}}}});
    EXPECT_EQ(theme.label, "L");
    EXPECT_EQ(theme.note, "D");
    EXPECT_EQ(theme.families, (std::vector<std::string>{"Serif A", "serif"}));
    // The one heading here has a weight but no families, so the headings take the body's list.
    EXPECT_EQ(theme.headingFamilies, theme.families);
    // One entry that is no string empties the whole list; "a" is not kept on its own.
    EXPECT_EQ(parsed({{"typography", {{"body", {{"families", {"a", 1}}}}}}}).families, std::vector<std::string>{});
    EXPECT_EQ(parsed({{"typography", {{"body", {{"families", {"b"}}}}, {"headings", {{{"families", {"h"}}}}}}}})
                  .headingFamilies,
              std::vector<std::string>{"h"});
}

TEST(ThemeParse, TileKeys) {
    // `extra` is merged over the smallest theme, and `want` is the tile value under `key`, or no
    // value where the key must be absent.
    struct Case { const char* name; json extra; const char* key; std::optional<std::string> want; };
    // Lists are judged by their first entry: "center" second in align sets nothing. A mixed ink
    // list is refused whole. For the rule anything but null counts, so even false gives "1". The
    // decoration's colour wins over the link's ink only when underline is "always". A dark
    // decoration colour makes a dark.link entry in either case, but without "always" its value
    // falls back to the light ink, #aaaaaa.
    const Case cases[] = {
        {"ink", {{"page", {{"textPrimary", "#111111"}}}}, "ink", "#111111"},
        {"heading 0", {{"headings", {{"ink", {"#222222", "#333333"}}}}}, "heading", "#222222"},
        {"heading mixed", {{"headings", {{"ink", {"#222222", 3}}}}}, "heading", std::nullopt},
        {"center first", {{"headings", {{"align", {"center", "left"}}}}}, "center", "1"},
        {"center second", {{"headings", {{"align", {"left", "center"}}}}}, "center", std::nullopt},
        {"rule null", {{"headings", {{"bottomBorder", {nullptr}}}}}, "rule", std::nullopt},
        {"rule string", {{"headings", {{"bottomBorder", {"1px solid", nullptr}}}}}, "rule", "1"},
        {"rule false", {{"headings", {{"bottomBorder", {false}}}}}, "rule", "1"},
        {"code", {{"inlineCode", {{"surface", "#eeeeee"}}}}, "code", "#eeeeee"},
        // The link colour rule.
        {"link always", {{"link", {{"ink", "#aaaaaa"}, {"underline", "always"}, {"decoration", {{"color", "#bbbbbb"}}}}}},
         "link", "#bbbbbb"},
        {"link hover", {{"link", {{"ink", "#aaaaaa"}, {"underline", "hover"}, {"decoration", {{"color", "#bbbbbb"}}}}}},
         "link", "#aaaaaa"},
        {"link always, no decoration", {{"link", {{"ink", "#aaaaaa"}, {"underline", "always"}}}}, "link", "#aaaaaa"},
        {"decoration not an object", {{"link", {{"ink", "#aaaaaa"}, {"underline", "always"}, {"decoration", "#bbbbbb"}}}},
         "link", "#aaaaaa"},
        {"dark decoration, always",
         {{"link", {{"ink", "#aaaaaa"}, {"underline", "always"}}}, {"dark", {{"link.decoration.color", "#cccccc"}}}},
         "dark.link", "#cccccc"},
        {"dark decoration, no underline", {{"link", {{"ink", "#aaaaaa"}}}, {"dark", {{"link.decoration.color", "#cccccc"}}}},
         "dark.link", "#aaaaaa"},
        {"no dark link keys", {{"link", {{"ink", "#aaaaaa"}}}, {"dark", {{"page.textPrimary", "#dddddd"}}}}, "dark.link",
         std::nullopt},
        {"dark heading", {{"dark", {{"headings.ink.0", "#dddddd"}}}}, "dark.heading", "#dddddd"},
    };
    for (const auto& c : cases) EXPECT_EQ(tile(parsed(c.extra), c.key), c.want) << c.name;
}

TEST(ThemeParse, DarkWithOneNonStringCountsAsEmpty) {
    const auto theme = parsed({{"dark", {{"page.background", "#000000"}, {"page.textPrimary", 3}}}});
    // The number 3 under one dark key discards the whole dark object, so the valid page.background
    // beside it is lost too. The last check shows the same colour accepted when it stands alone.
    EXPECT_FALSE(theme.darkPage);
    for (const auto& [key, value] : theme.tile) EXPECT_FALSE(key.starts_with("dark.")) << key;
    EXPECT_EQ(parsed({{"dark", {{"page.background", "#000000"}}}}).darkPage, "#000000");
}

TEST(ThemeColors, Grammar) {
    // Taken from systemColor and not written out, so the test does not depend on the accent's
    // actual value; the assertion guards the comparison against an empty optional.
    const auto accent = systemColor("accent");
    ASSERT_TRUE(accent);
    struct Case { std::optional<std::string> spec; std::optional<DynamicColor> want; };
    const Rgba red{1, 0, 0, 1};
    // Alpha 0x80 is 128 of 255, about 0.502. It is written as the same division because the
    // comparison has no tolerance.
    const Rgba halfGreen{0, 1, 0, 128 / 255.0};
    // A system name must match exactly, case included. A hex colour needs the # and six or eight
    // digits of either case, and it serves for light and dark alike. Other lengths, such as #fff,
    // and digits outside hex give no colour.
    const Case cases[] = {
        {"system:accent", accent},
        {"system:Accent", std::nullopt},
        {"system:gray", std::nullopt},
        {"#ff0000", DynamicColor{red, red}},
        {"#FF0000", DynamicColor{red, red}},
        {"#00ff0080", DynamicColor{halfGreen, halfGreen}},
        {"#fff", std::nullopt},
        {"#fffff", std::nullopt},
        {"#fffffff", std::nullopt},
        {"ff0000", std::nullopt},
        {"#gg0000", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(themeColor(c.spec), c.want) << c.spec.value_or("(none)");
}

TEST(ThemeColors, Background) {
    const auto textBackground = *systemColor("textBackground");
    // Builds a bare Theme without parse, so odd page strings reach background() unchanged.
    auto background = [](const std::string& page, std::optional<std::string> darkPage) {
        Theme theme;
        theme.page = page;
        theme.darkPage = std::move(darkPage);
        return theme.background();
    };
    const Rgba beige{0xfd / 255.0, 0xfc / 255.0, 0xf9 / 255.0, 1};
    const Rgba black{0, 0, 0, 1};
    // A dark page that is no hex colour is passed over, and the light colour serves for both
    // appearances.
    EXPECT_EQ(background("#fdfcf9", "system:textBackground"), (DynamicColor{beige, beige}));
    // With two hex colours, the page gives the light half and darkPage the dark half.
    EXPECT_EQ(background("#fdfcf9", "#000000"), (DynamicColor{beige, black}));
    // The alpha pair is not read.
    EXPECT_EQ(background("#fdfcf900", std::nullopt), (DynamicColor{beige, beige}));
    // "#fff" and other lengths give the text background, never a blue from too few digits.
    for (const std::string page : {"#fff", "#fdfcf", "#fdfcf9a", "system:textBackground", "#fdfcfz"})
        EXPECT_EQ(background(page, "#000000"), textBackground) << page;
}

TEST(ThemeColors, TileColorFollowsDarkKeys) {
    Theme theme;
    // Three situations in one map: a colour with a dark partner, a system colour without one, and
    // no entry at all for "link".
    theme.tile = {{"ink", "#111111"}, {"dark.ink", "#eeeeee"}, {"code", "system:label"}};
    const Rgba ink{0x11 / 255.0, 0x11 / 255.0, 0x11 / 255.0, 1};
    const Rgba darkInk{0xee / 255.0, 0xee / 255.0, 0xee / 255.0, 1};
    const DynamicColor fallback{Rgba{1, 0, 0, 1}, Rgba{0, 0, 1, 1}};
    EXPECT_EQ(theme.tileColor("ink", fallback), (DynamicColor{ink, darkInk}));
    // A system colour without a dark key keeps its own dark value.
    EXPECT_EQ(theme.tileColor("code", fallback), *systemColor("label"));
    // A key missing from the map returns the fallback whole, with its two different halves.
    EXPECT_EQ(theme.tileColor("link", fallback), fallback);
}

class ThemeLibraryTest : public ::testing::Test {
protected:
    // The harness comes first because `defaults` below is a reference into it. The libraries in
    // the tests are built on that same store, so a value set there shows up in their next lookup.
    test::SettingsHarness harness;
    Defaults& defaults = harness.defaults;
};

TEST_F(ThemeLibraryTest, BuiltInOrderAndFallback) {
    // Given out of order on purpose, with one object that has an id but no page and so is dropped.
    ThemeLibrary library(defaults, {themeObject("lilac"), themeObject("zeta", {{"label", "Zeta"}}), themeObject("github"),
                                    themeObject("alpha", {{"label", "Alpha"}}), themeObject("system"), json{{"id", "bad"}}});
    std::vector<std::string> ids;
    for (const auto& theme : library.builtIns()) ids.push_back(theme.rawValue);
    // lilac before alpha shows that a fixed order comes first, since the alphabet would turn them
    // round. Themes outside that order follow it, here alpha and then zeta.
    EXPECT_EQ(ids, (std::vector<std::string>{"system", "github", "lilac", "alpha", "zeta"}));

    // Without a single theme the library makes a plain "system" of its own, with 16 pixels and
    // system-ui, so current() still has something to return.
    ThemeLibrary empty(defaults, {});
    ASSERT_EQ(empty.builtIns().size(), 1u);
    EXPECT_EQ(empty.builtIns()[0].rawValue, "system");
    EXPECT_EQ(empty.builtIns()[0].size, 16);
    EXPECT_EQ(empty.builtIns()[0].families, std::vector<std::string>{"system-ui"});
    EXPECT_EQ(empty.current().rawValue, "system");
}

TEST_F(ThemeLibraryTest, ShippedThemesAreAllReadInOrder) {
    const char* source = std::getenv("TOVRA_SOURCE_DIR");
    // The variable must name the source tree; the assertion stops the test before a path is built
    // from a null pointer.
    ASSERT_TRUE(source);
    ThemeLibrary library(defaults, ThemeLibrary::readFolder(std::filesystem::path(source) / "resources/themes"));
    std::vector<std::string_view> ids;
    // The ids are views into the library's themes. The loop variable has to be a reference,
    // because a view into a copy would dangle after its turn.
    for (const auto& theme : library.builtIns()) ids.push_back(theme.rawValue);
    // Comparing with the whole of kOrder makes the test fail for a shipped file that cannot be
    // read, for a theme missing from the order and for an entry without a file.
    EXPECT_EQ(ids, std::vector<std::string_view>(ThemeLibrary::kOrder.begin(), ThemeLibrary::kOrder.end()));
}

TEST_F(ThemeLibraryTest, CurrentDarkAndShowing) {
    ThemeLibrary library(
        defaults, {themeObject("system"),
                   themeObject("github", {{"page", {{"background", "#ffffff"}}}, {"dark", {{"page.background", "#0d1117"}}}}),
                   themeObject("newyork", {{"page", {{"background", "#fdfcf9"}}}})});
    // `theme` and `themeDark` are stored as given, so null stands for a value that is no string.
    // `current` and `dark` are the ids the library must choose.
    struct Case { json theme; json themeDark; const char* current; const char* dark; };
    // The dark choice falls back to the light one when it is empty or names no loaded theme:
    // github with "my-user-theme" stays github. An unknown light choice falls back to system, and
    // the dark one follows it there.
    const Case cases[] = {
        {"", "", "system", "system"},
        {nullptr, nullptr, "system", "system"},
        {"github", "", "github", "github"},
        {"github", "newyork", "github", "newyork"},
        {"unknown", "unknown", "system", "system"},
        {"github", "my-user-theme", "github", "github"},
    };
    for (const auto& c : cases) {
        defaults.set("theme", c.theme);
        defaults.set("themeDark", c.themeDark);
        EXPECT_EQ(library.current().rawValue, c.current) << c.theme << " " << c.themeDark;
        EXPECT_EQ(library.dark().rawValue, c.dark) << c.theme << " " << c.themeDark;
        // showing() picks between the two choices by its argument, so it must agree with current()
        // and dark() in each row.
        EXPECT_EQ(library.showing(false).rawValue, c.current);
        EXPECT_EQ(library.showing(true).rawValue, c.dark);
    }
    defaults.set("theme", "github");
    defaults.set("themeDark", "");
    EXPECT_EQ(library.pageColor(false).hex(), "#ffffff");
    // No dark theme is chosen, so github serves for dark as well and its own page.background dark
    // key gives the colour.
    EXPECT_EQ(library.pageColor(true).hex(), "#0d1117");
    defaults.set("themeDark", "newyork");
    // newyork has no dark page, so even as the dark theme it shows its light page, #fdfcf9.
    EXPECT_EQ(library.pageColor(true).hex(), "#fdfcf9");
    defaults.set("theme", "system");
    // This system theme names no background, so its page is the text background, of which
    // pageColor(false) takes the light half.
    EXPECT_EQ(library.pageColor(false), systemColor("textBackground")->light);
    // The lookup is a callable that takes the store and gives the id of the current theme.
    EXPECT_EQ(library.lookup()(defaults), "system");
}

TEST_F(ThemeLibraryTest, UserThemesMergeOverTheirBuiltIn) {
    // The base has a value in each kind of place the user themes touch: plain page keys, an array
    // and the flat dotted keys of dark.
    const json github = themeObject("github", {{"label", "GitHub"},
                                               {"page", {{"background", "#ffffff"}, {"textPrimary", "#1f2328"}}},
                                               {"headings", {{"ink", {"#111111", "#222222"}}}},
                                               {"dark", {{"page.background", "#0d1117"}, {"link.ink", "#4493f8"}}}});
    ThemeLibrary library(defaults, {themeObject("system"), github});
    // These objects are merged by the library itself, without the merge patch of themeObject, so
    // the null in the last one arrives as a null.
    library.refreshUser({
        json{{"id", "mine"}, {"label", "Mine"}, {"extends", "github"}, {"page", {{"background", "#fafafa"}}},
             {"dark", {{"page.textPrimary", "#eeeeee"}}}},
        json{{"extends", "github"}, {"label", "A copy"}},
        json{{"id", "github"}, {"label", "Duplicate"}, {"extends", "github"}},
        json{{"id", "lone"}, {"extends", "nothing"}, {"page", {{"background", "#000000"}}}},
        json{{"id", "arrays"}, {"extends", "github"}, {"headings", {{"ink", {"#333333"}}}}, {"page", {{"textPrimary", nullptr}}}},
    });
    // Labels are compared because ids repeat: "A copy" and "Duplicate" both end up as github. The
    // "arrays" theme has no label of its own and so appears under its base's, GitHub.
    std::vector<std::string> labels;
    for (const auto& theme : library.userThemes()) labels.push_back(theme.label);
    // "lone" extends no built-in and lacks typography: it is no theme.
    EXPECT_EQ(labels, (std::vector<std::string>{"A copy", "Duplicate", "GitHub", "Mine"}));

    const auto mine = library.find("mine");
    ASSERT_TRUE(mine);
    EXPECT_TRUE(mine->user);
    // The page merges key by key: the background is the user's, while the ink below still comes
    // from github's textPrimary.
    EXPECT_EQ(mine->page, "#fafafa");
    EXPECT_EQ(tile(*mine, "ink"), "#1f2328");
    // The dark object merges key by key: the base's other dark colours stay.
    EXPECT_EQ(mine->darkPage, "#0d1117");
    EXPECT_EQ(tile(*mine, "dark.ink"), "#eeeeee");
    EXPECT_EQ(tile(*mine, "dark.link"), "#4493f8");

    // Without an id of its own the user theme takes the base's; a lookup still finds the built-in.
    EXPECT_FALSE(library.find("github")->user);
    // Arrays are replaced whole, and null replaces the base value.
    const auto arrays = library.find("arrays");
    // The base had two heading inks. The user's list of one replaces both, and the tile takes its
    // first entry.
    EXPECT_EQ(tile(*arrays, "heading"), "#333333");
    // The null stands over github's textPrimary instead of letting it through, so there is no ink.
    EXPECT_EQ(tile(*arrays, "ink"), std::nullopt);

    defaults.set("theme", "mine");
    // A user theme is chosen by id through the same stored key as a built-in one.
    EXPECT_EQ(library.current().rawValue, "mine");
    // Unlike a JSON merge patch, which would drop a null member, merge() keeps it: "d" is present
    // with null in the result. Objects inside objects merge too, so "b" survives while "c" changes
    // from 2 to 3.
    EXPECT_EQ(ThemeLibrary::merge(json{{"a", {{"b", 1}, {"c", 2}}}}, json{{"a", {{"c", 3}}}, {"d", nullptr}}),
              (json{{"a", {{"b", 1}, {"c", 3}}}, {"d", nullptr}}));
}

TEST(ThemeFolder, ReadsOnlyJsonObjects) {
    test::TempDir dir;
    dir.write("a.json", R"({"id":"a"})");
    // The extension is matched by case here, so b.JSON is passed over. The user's own folder is
    // read differently: there any case counts.
    dir.write("b.JSON", R"({"id":"b"})");
    dir.write("c.json", "[1]");
    dir.write("d.json", "{not json");
    dir.write("e.json.bak", R"({"id":"e"})");
    const auto objects = ThemeLibrary::readFolder(dir.path());
    // Left out without an error: the array in c.json, the text of d.json that does not parse, and
    // the .bak file, whose last extension is not .json.
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["id"], "a");
    // A folder that does not exist reads as empty and does not throw.
    EXPECT_TRUE(ThemeLibrary::readFolder(dir / "missing").empty());
}

}  // namespace
}  // namespace tovra

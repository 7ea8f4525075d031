// EditorSettingsTest.cpp - the settings payload of the editor page: members, fall-backs,
// nulls, empty strings and arrays.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "settings/Prefs.hpp"
#include "testing/TestEnv.hpp"
#include "testing/SettingsHarness.hpp"

using nlohmann::json;
using namespace tovra;
using namespace tovra::test;

namespace {

// A store in a temporary directory of its own, driven by a manual clock and scheduler. The order
// of the members matters: `scheduler` refers to `clock`, and `d` uses both `dir` and `scheduler`.
// Destruction runs in reverse, so the store goes first, while its scheduler and directory still
// exist.
struct SettingsStore {
    TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    Defaults d{dir / "settings.json", scheduler, Defaults::Options{kDefaultsWriteDelay, false}};
};

}  // namespace

// The whole payload of an empty store: the wire format's names, types and fall-backs.
TEST(EditorSettings, EmptyStoreGivesEveryMemberItsFallback) {
    // Nothing is registered or set here, so the values come from the code's own fall-backs and not
    // from the schema. That is why `strictMarkdown` is false here but true in the test that
    // registers the schema.
    SettingsStore s;
    const json want = {
        {"appearance",
         {{"theme", "system"},
          {"themeDark", ""},
          {"font", "theme"},
          {"fontSizeOverride", nullptr},
          {"lineHeight", nullptr},
          {"lineLength", nullptr},
          {"indentFirstLine", nullptr}}},
        {"editor",
         {{"spellCheckWhileTyping", false},   {"autoPairBrackets", false},   {"autoPairMarkdown", false},
          {"codeLineNumbers", false},         {"defaultCodeLanguage", ""},   {"codeIndent", "2"},
          {"emojiCompletion", false},         {"slashCommands", false},      {"insertForms", false},
          {"colorSwatches", false},           {"partsOfSpeech", false},      {"showBacklinks", false},
          {"bulletMarker", "-"},              {"orderedDelimiter", "."},     {"textReplacementInSource", false},
          {"focusMode", false},               {"focusScope", "paragraph"},   {"typewriterMode", false},
          {"typewriterClicks", false},        {"typewriterLine", false},     {"finalNewline", false},
          {"smartQuotes", false},             {"smartDashes", false}}},
        {"markdown",
         {{"inlineMath", false}, {"latexDelimiters", false}, {"autoLinks", false}, {"alerts", false},
          {"diagrams", false}, {"codeBlockMath", false}, {"highlight", false}, {"superscript", false},
          {"subscript", false}, {"strictMarkdown", false}, {"obsidian", false}}},
        {"math", {{"numbering", "none"}, {"copyAs", "mathml"}}},
        {"export", {{"keepLineBreaks", false}, {"smartPunctuation", false}}},
        {"images", {{"downloadWebImages", false}}},
        {"ai", {{"actions", false}, {"excluded", json::array()}}},
    };
    // Without a lookup and with no stored theme, `currentTheme` gives "system", which is the theme
    // expected above.
    const json got = Prefs::editorSettings(s.d, Prefs::currentTheme(s.d));
    EXPECT_EQ(got, want) << got.dump(2);
    std::size_t members = 0;
    // Adds up the sizes of the groups: 7 + 23 + 11 + 2 + 2 + 1 + 2 = 48. A member added to both
    // the payload and `want` passes the comparison above but still fails here, so a change of the
    // wire format has to be made on purpose.
    for (const auto& [name, group] : got.items()) members += group.size();
    EXPECT_EQ(members, 48u);
}

// Table-driven: each row stores a few values, builds the payload and looks at one member through
// its JSON pointer. A new rule for a member needs just a new row.
TEST(EditorSettings, MembersFollowTheirSourcesWithNullsAndFallbacks) {
    struct Case {
        const char* name;
        json stored;         // values set in the store for this case
        const char* pointer;  // the member, as a JSON pointer
        json want;
    };
    // The rows pin how stored values map to members. For numbers where zero means unset, 0,
    // negative sizes and text give null, and a fractional line length is cut, so 70.9 becomes 70.
    // A value of the wrong type is not converted: 1 is no Boolean and gives null. Texts pass
    // through unchecked, so an empty bullet or an unknown focus scope is kept. For the excluded
    // folders, one element that is not a string, like the 3 in `["/a", 3]`, empties the whole
    // list.
    const Case cases[] = {
        {"font size zero", {{"fontSize", 0}}, "/appearance/fontSizeOverride", nullptr},
        {"font size 17", {{"fontSize", 17}}, "/appearance/fontSizeOverride", 17},
        {"font size negative", {{"fontSize", -3}}, "/appearance/fontSizeOverride", nullptr},
        {"font size as text", {{"fontSize", "17"}}, "/appearance/fontSizeOverride", nullptr},
        {"line height", {{"lineHeight", 1.5}}, "/appearance/lineHeight", 1.5},
        {"line length zero", {{"lineLength", 0}}, "/appearance/lineLength", nullptr},
        {"line length 70", {{"lineLength", 70}}, "/appearance/lineLength", 70},
        {"line length fraction", {{"lineLength", 70.9}}, "/appearance/lineLength", 70},
        {"indent false", {{"indentFirstLine", false}}, "/appearance/indentFirstLine", false},
        {"indent as number", {{"indentFirstLine", 1}}, "/appearance/indentFirstLine", nullptr},
        {"dark theme", {{"themeDark", "night"}}, "/appearance/themeDark", "night"},
        {"dark theme mistyped", {{"themeDark", true}}, "/appearance/themeDark", ""},
        {"font", {{"font", "serif"}}, "/appearance/font", "serif"},
        {"spelling", {{"spellCheck", true}}, "/editor/spellCheckWhileTyping", true},
        {"named code language", {{"defaultCodeLanguage", "swift"}}, "/editor/defaultCodeLanguage", "swift"},
        {"@last without a last", {{"defaultCodeLanguage", "@last"}}, "/editor/defaultCodeLanguage", ""},
        {"@last with a last", {{"defaultCodeLanguage", "@last"}, {"lastCodeLanguage", "rust"}},
         "/editor/defaultCodeLanguage", "rust"},
        {"code indent", {{"codeIndent", "tab"}}, "/editor/codeIndent", "tab"},
        {"empty bullet is kept", {{"bulletMarker", ""}}, "/editor/bulletMarker", ""},
        {"unknown focus scope is passed on", {{"focusScope", "word"}}, "/editor/focusScope", "word"},
        {"source replacement", {{"textReplacementInSource", true}}, "/editor/textReplacementInSource", true},
        {"smart quotes", {{"smartQuotes", true}}, "/editor/smartQuotes", true},
        {"smart dashes", {{"smartDashes", true}}, "/editor/smartDashes", true},
        {"subscript", {{"subscript", true}}, "/markdown/subscript", true},
        {"math numbering", {{"mathNumbering", "ams"}}, "/math/numbering", "ams"},
        {"copy formulas", {{"mathCopyAs", "tex"}}, "/math/copyAs", "tex"},
        {"smart punctuation", {{"smartPunctuation", true}}, "/export/smartPunctuation", true},
        {"web images", {{"downloadWebImages", true}}, "/images/downloadWebImages", true},
        {"ai on", {{"aiEnabled", true}}, "/ai/actions", true},
        {"ai folders", {{"aiExcludedFolders", json::array({"/a", "/b"})}}, "/ai/excluded", json::array({"/a", "/b"})},
        {"ai folders mixed", {{"aiExcludedFolders", json::array({"/a", 3})}}, "/ai/excluded", json::array()},
        {"ai folders not a list", {{"aiExcludedFolders", "/a"}}, "/ai/excluded", json::array()},
    };
    for (const auto& c : cases) {
        // Adds the row's name to any failure message, since all rows share the same assertion
        // lines.
        SCOPED_TRACE(c.name);
        // A new store for each row keeps one row's values from reaching the next; the "@last" row
        // without a last language depends on that.
        SettingsStore s;
        s.d.setMany(storedValues(c.stored));
        // The theme is passed in directly, as no row looks at `/appearance/theme`.
        const json payload = Prefs::editorSettings(s.d, "github");
        // `at` throws when the pointer leads nowhere, so a missing member cannot pass for one that
        // is expected to be null.
        EXPECT_EQ(payload.at(json::json_pointer(c.pointer)), c.want);
        // The line length is an integer on the wire (70, not 70.0).
        if (std::string_view(c.pointer) == "/appearance/lineLength" && !c.want.is_null()) {
            // The comparison above cannot tell the two apart, because JSON numbers compare by
            // value and 70 equals 70.0; only the type test can.
            EXPECT_TRUE(payload.at(json::json_pointer(c.pointer)).is_number_integer());
        }
    }
}

// Covers both layers of the store in turn: first the registered schema defaults alone, then stored
// values on top of them.
TEST(EditorSettings, RegisteredDefaultsFeedThePayloadAndStoredValuesWin) {
    SettingsStore s;
    // Works on an empty store, so the migrations find nothing to rewrite and only the registration
    // has an effect.
    Prefs::registerDefaults(s.d, TOVRA_TEST_SCHEMA);
    json payload = Prefs::editorSettings(s.d, Prefs::currentTheme(s.d));
    // These members are false in an empty store, so a true here shows that the registered default
    // reached the payload.
    EXPECT_EQ(payload["markdown"]["strictMarkdown"], true);
    EXPECT_EQ(payload["editor"]["spellCheckWhileTyping"], true);
    // The page's own substitutions are on until the Edit menu turns them off.
    EXPECT_EQ(payload["editor"]["smartQuotes"], true);
    EXPECT_EQ(payload["editor"]["smartDashes"], true);
    EXPECT_EQ(payload["editor"]["textReplacementInSource"], false);
    // Null even after registration, so the page can still tell an unset indent from a stored
    // false.
    EXPECT_EQ(payload["appearance"]["indentFirstLine"], nullptr);
    EXPECT_EQ(payload["appearance"]["fontSizeOverride"], nullptr) << "the registered 0 means the theme's size";

    // A stored false has to beat the registered true; code that took false for unset would fail
    // here.
    s.d.set("strictMarkdown", false);
    s.d.set("theme", "night");
    // The payload is a copy made at the time of the call, so it must be built again to show the
    // two writes.
    payload = Prefs::editorSettings(s.d, Prefs::currentTheme(s.d));
    EXPECT_EQ(payload["markdown"]["strictMarkdown"], false);
    EXPECT_EQ(payload["appearance"]["theme"], "night");
}

// The lookup ignores the store and names another theme than the stored one, so the first check can
// pass only if the lookup wins.
TEST(EditorSettings, ThemeInForceComesFromTheInstalledLookup) {
    SettingsStore s;
    s.d.set("theme", "removed-theme");
    const Prefs::ThemeLookup lookup = [](const Defaults&) { return std::string("system"); };
    EXPECT_EQ(Prefs::editorSettings(s.d, Prefs::currentTheme(s.d, lookup))["appearance"]["theme"], "system");
    // Without the lookup the same store still gives the stored name, unchecked, which also shows
    // that asking the lookup did not rewrite it.
    EXPECT_EQ(Prefs::currentTheme(s.d), "removed-theme");
}

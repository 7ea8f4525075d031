// ExportProfilesTest.cpp - a profile's Pandoc arguments split into words, the formats a profile
// names, the stored shapes read as profiles, and the list written back only when it changed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "export/ExportProfiles.hpp"
#include "export/Pandoc.hpp"
#include "testing/SettingsHarness.hpp"

namespace tovra::test {
namespace {

using json = nlohmann::json;
using Kind = ExportFormat::Kind;
using Args = std::vector<std::string>;

// Each text is split with "/home/u" as the home directory, so the results don't depend on who runs
// the test.
TEST(ExportProfiles, SplitsArgumentsAsAShellSplitsWords) {
    struct Case {
        const char* name;
        const char* text;
        Args want;
    };
    // Quotes group characters without ending a word: in 'a b'c the quoted part and the c form the
    // single argument "a bc". A tilde is expanded at the start of a word when it stands alone or
    // before a slash, even inside quotes, which a shell would not do. Empty quotes still make an
    // argument, while white space alone makes none.
    const Case cases[] = {
        {"the prompt's example", "--toc --reference-doc=…", {"--toc", "--reference-doc=…"}},
        {"quotes join words", "--metadata=\"title=Two Words\" x", {"--metadata=title=Two Words", "x"}},
        {"apostrophes join words", "'a b'c", {"a bc"}},
        {"backslash before a space", "a\\ b c", {"a b", "c"}},
        {"backslash inside apostrophes stays", "'a\\b'", {"a\\b"}},
        {"backslash quote inside quotes", "\"say \\\"hi\\\"\"", {"say \"hi\""}},
        {"apostrophe inside quotes", "\"it's\"", {"it's"}},
        {"home expanded", "--data-dir ~/pandoc ~", {"--data-dir", "/home/u/pandoc", "/home/u"}},
        {"quoted home expanded too", "\"~/my folder\"", {"/home/u/my folder"}},
        {"tilde after equals stays", "--data-dir=~/x", {"--data-dir=~/x"}},
        {"tilde with a user name stays", "~bob/x a~/b", {"~bob/x", "a~/b"}},
        {"empty quotes: one empty argument", "a \"\" ''", {"a", "", ""}},
        {"white space only", " \t\n\r ", {}},
        {"empty", "", {}},
        {"unclosed quote takes the rest", "a \"b  c", {"a", "b  c"}},
        {"trailing backslash dropped", "a\\", {"a"}},
        {"lone backslash starts an empty argument", "\\", {""}},
        {"escaped backslash", "a\\\\b", {"a\\b"}},
        {"other white space separates", "a\u00a0b\u2003c", {"a", "b", "c"}},
        {"letters beyond ASCII kept", "--title=Grüße", {"--title=Grüße"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExportProfiles::arguments(c.text, "/home/u"), c.want);
    }
    // A profile without stored arguments gives an empty list, just as an empty text does.
    EXPECT_TRUE(ExportProfiles::arguments(std::nullopt).empty());
}

TEST(ExportProfiles, NamesFormatsByExactIdentifier) {
    struct Case {
        std::optional<std::string> id;
        std::optional<ExportFormat> want;
    };
    // The second number of a Pandoc format is its index in Pandoc::exports: 0 for odt, 1 for
    // epub3, 9 for opml. Reordering that table changes these expectations. Identifiers are matched
    // with their case, so "HTML" names nothing.
    const Case cases[] = {
        {"html", ExportFormat{Kind::html}},
        {"plainHTML", ExportFormat{Kind::plainHTML}},
        {"png", ExportFormat{Kind::png}},
        {"pandoc:odt", ExportFormat{Kind::pandoc, 0}},
        {"pandoc:epub3", ExportFormat{Kind::pandoc, 1}},
        {"pandoc:opml", ExportFormat{Kind::pandoc, 9}},
        {"pandoc:epub", std::nullopt},  // an extension, not the writer
        {"HTML", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("(none)"));
        EXPECT_EQ(ExportProfiles::format(c.id), c.want);
    }
    // Every listed identifier names a format, and the list has a row per Pandoc export.
    const auto& all = ExportProfiles::formats();
    // Seven built-in formats come first and the Pandoc exports follow in their own order, so
    // epub3, at index 1 there, is found at 7 + 1 = 8 below.
    ASSERT_EQ(all.size(), 7 + Pandoc::exports.size());
    for (const auto& entry : all) EXPECT_TRUE(ExportProfiles::format(entry.id)) << entry.id;
    EXPECT_EQ(all[3].id, "docx");
    EXPECT_EQ(all[8].id, "pandoc:epub3");
    EXPECT_EQ(all[8].title, "EPUB (Pandoc)");
    EXPECT_EQ(ExportProfiles::formatTitle("pdf"), "PDF");
    // An unknown identifier has an empty title, which the settings list shows after the profile's
    // name.
    EXPECT_EQ(ExportProfiles::formatTitle("nope"), "");
}

TEST(ExportProfiles, ReadsOnlyArraysOfObjectsOfStrings) {
    const ExportProfile web{{"name", "Web"}, {"format", "html"}};
    struct Case {
        const char* name;
        std::optional<json> stored;
        std::vector<ExportProfile> want;
    };
    // Reading is all or nothing: one element that is not an object, or one value that is not a
    // string, drops the good profiles beside it as well. An empty object is a valid profile
    // without fields.
    const Case cases[] = {
        {"absent", std::nullopt, {}},
        {"profiles", json::array({{{"name", "Web"}, {"format", "html"}}, json::object()}), {web, {}}},
        {"not an array", json{{"name", "Web"}}, {}},
        {"one element not an object", json::array({{{"name", "Web"}}, "x"}), {}},
        {"one value not a string", json::array({{{"name", "Web"}}, {{"name", 3}}}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExportProfiles::fromJson(c.stored), c.want);
    }
}

TEST(ExportProfiles, WritesTheListOnlyWhenItDiffers) {
    SettingsHarness harness;
    auto& defaults = harness.defaults;
    int changes = 0;
    // The signal count is what shows whether write() touched the settings; the stored value alone
    // would look the same after a needless second write.
    defaults.signalChanged().connect([&] { ++changes; });
    // The second profile has no fields, to check that it survives being written and read back and
    // isn't dropped as blank.
    const std::vector<ExportProfile> list{{{"name", "A"}}, {}};
    ExportProfiles::write(defaults, list);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ExportProfiles::read(defaults), list);
    ExportProfiles::write(defaults, list);
    EXPECT_EQ(changes, 1);
    // A value of another shape reads as none and gives way to the first change.
    defaults.set("exportProfiles", json{{"oops", true}});
    // Reading leaves the stored object as it is; the write below replaces it, because the new list
    // differs from the empty one read here.
    EXPECT_TRUE(ExportProfiles::read(defaults).empty());
    ExportProfiles::write(defaults, {ExportProfiles::added(0)});
    // added() takes the number of profiles already there, so 0 gives "Profile 1".
    EXPECT_EQ(defaults.storedValue("exportProfiles"),
              json::array({{{"name", "Profile 1"}, {"format", "pdf"}, {"destination", "ask"}}}));
}

}  // namespace
}  // namespace tovra::test

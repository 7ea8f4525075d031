// LocalizationTest.cpp - English identifiers under another interface language, item lookup,
// the interface language and the page's strings.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <clocale>
#include <giomm/init.h>
#include <giomm/menu.h>
#include <giomm/menuitem.h>
#include <nlohmann/json.hpp>

#include "shell/Localization.hpp"
#include "testing/TestEnv.hpp"

using nlohmann::json;
using namespace tovra;
using namespace tovra::test;
namespace L = tovra::Localization;

namespace {

// German interface, with the catalogues compiled into the build folder.
class German : public ::testing::Test {
protected:
    void SetUp() override {
        Gio::init();
        std::setlocale(LC_ALL, "C.UTF-8");  // gettext ignores LANGUAGE under the plain C locale
        L::init(TOVRA_TEST_LOCALE_DIR);
    }
    EnvGuard language_{"LANGUAGE", "de"};
};

Glib::RefPtr<Gio::MenuItem> plainItem(const char* title) { return Glib::wrap(g_menu_item_new(title, nullptr)); }

}  // namespace

TEST_F(German, ItemsKeepTheirEnglishIdentifier) {
    const auto item = L::makeItem("File", "app.file");
    auto menu = Gio::Menu::create();
    menu->append_item(item);
    const auto found = L::item("File", menu);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->label(), "Ablage");
    EXPECT_EQ(found->identifier(), "File");
    EXPECT_EQ(L::title("Open…"), "Öffnen …");
    EXPECT_EQ(L::title("No Such Title"), "No Such Title");
}

TEST_F(German, EditorWindowTextsAndFormats) {
    EXPECT_EQ(L::format("%@ %@", {"12", L::formatCount("of %@ word", "of %@ words", 340)}), "12 von 340 Wörtern");
    // Counts take the language's plural form.
    EXPECT_EQ(L::formatCount("%@ word", "%@ words", 1), "1 Wort");
    EXPECT_EQ(L::formatCount("%@ word", "%@ words", 0), "0 Wörter");
    // A count written "%lld", before a "%@" that a later step fills.
    EXPECT_EQ(L::formatCount("%lld issue", "%lld issues", 1), "1 Problem");
    EXPECT_EQ(L::formatCount("%@ · %lld page", "%@ · %lld pages", 2), "%@ · 2 Seiten");
    EXPECT_EQ(L::format("%@ of %@%@", {"3", "1000", "+"}), "3 von 1000+");
    EXPECT_EQ(L::title("Hide List Column"), "Listenspalte ausblenden");
    EXPECT_EQ(L::title("Last Opened"), "Zuletzt geöffnet");
}

TEST_F(German, LookupByIdentifierOrTitleInMenuOrder) {
    auto submenu = Gio::Menu::create();
    submenu->append_item(L::makeItem("Table"));

    auto section = Gio::Menu::create();
    section->append_item(L::makeItem("Help"));

    auto menu = Gio::Menu::create();
    menu->append_item(plainItem("Edit"));                  // 0: titled "Edit", no identifier
    menu->append_item(L::makeItem("Edit"));                // 1: identified "Edit", titled "Bearbeiten"
    menu->append_item(L::makeItem("View"));                // 2
    menu->append_item(L::makeItem("View"));                // 3: same identifier again
    menu->append_item(plainItem("Untranslated"));          // 4
    menu->append_section(section);                         // 5: a section holding "Help"
    menu->append_submenu(L::title("Format"), submenu);     // 6: "Table" lives below
    menu->append_item(L::makeItem("Tools"));               // 7: after the section

    struct Case {
        const char* lookup;
        std::optional<int> index;   // index in the model that holds the item
        bool inSection;
    };
    const Case cases[] = {
        {"Edit", 0, false},          // the earlier title wins over the later identifier
        {"Bearbeiten", 1, false},    // a visible title finds the item too
        {"View", 2, false},          // two items with one identifier: the first
        {"Untranslated", 4, false},  // no identifier: found by its title
        {"Help", 0, true},           // sections belong to the menu's own level
        {"Tools", 7, false},
        {"Table", std::nullopt, false},  // submenus are not searched
        {"Nothing", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lookup);
        const auto found = L::item(c.lookup, menu);
        ASSERT_EQ(found.has_value(), c.index.has_value());
        if (!found) continue;
        EXPECT_EQ(found->index, *c.index);
        EXPECT_EQ(found->model == menu, !c.inSection);
    }
    // Nested items are found through their submenu.
    const auto format = L::item("Ablage", menu);
    EXPECT_FALSE(format);
    const auto formatItem = L::item(L::title("Format"), menu);
    ASSERT_TRUE(formatItem);
    EXPECT_TRUE(L::item("Table", formatItem->submenu()));
    EXPECT_FALSE(L::item("File", Glib::RefPtr<Gio::MenuModel>()));
}

TEST_F(German, LanguageIsTheFirstOfferedOne) {
    struct Case {
        const char* languages;
        const char* want;
    };
    const Case cases[] = {
        {"de", "de"},      {"de_AT", "de"}, {"fr", "en"}, {"fr:de", "de"},
        {"en_GB:de", "en"}, {"", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages);
        EnvGuard languages("LANGUAGE", c.languages);
        EnvGuard all("LC_ALL", "C.UTF-8");
        EXPECT_EQ(L::language(TOVRA_TEST_LOCALE_DIR), c.want);
    }
}

TEST(Localization, EditorStringsComeOnlyFromTheLanguagesOwnFile) {
    TempDir dir;
    writeFile(dir / "en.json", R"({"find": "Find"})");
    writeFile(dir / "de.json", R"({"find": "Suchen"})");
    writeFile(dir / "it.json", R"({"find": )");
    writeFile(dir / "pt.json", R"(["Find"])");
    struct Case {
        const char* language;
        json want;
    };
    const Case cases[] = {
        {"de", {{"find", "Suchen"}}},
        {"fr", json::object()},  // no fall-back to English
        {"it", json::object()},  // not JSON
        {"pt", json::object()},  // not an object
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(L::loadEditorStrings(dir.path(), c.language), c.want);
    }
}

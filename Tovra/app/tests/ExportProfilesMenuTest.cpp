// ExportProfilesMenuTest.cpp - the "Profiles" section of File ▸ Export To in the real menu model,
// following the stored profiles without a display.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <giomm/init.h>
#include <giomm/menu.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/MenuBarSections.hpp"
#include "export/ExportProfilesMenu.hpp"
#include "menus/MenuBar.hpp"
#include "shell/Localization.hpp"
#include "testing/SettingsHarness.hpp"

namespace tovra::test {
namespace {

using json = nlohmann::json;
using Model = Glib::RefPtr<Gio::MenuModel>;
using Rows = std::vector<std::string>;

std::string text(GMenuModel* model, int index, const char* name) {
    gchar* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
    std::string out(value);
    g_free(value);
    return out;
}

// The submenu as GTK draws it: "—" between non-empty sections, "# label" over a labelled one,
// "title [target]" for an item with a target and "title" for one without.
Rows drawn(const Model& menu) {
    Rows out;
    GMenuModel* model = menu->gobj();
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        const Model section = Glib::wrap(g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION));
        if (!section) {
            out.push_back(text(model, i, G_MENU_ATTRIBUTE_LABEL));
            continue;
        }
        if (section->get_n_items() == 0) continue;
        if (!out.empty()) out.push_back("—");
        if (auto label = text(model, i, G_MENU_ATTRIBUTE_LABEL); !label.empty()) out.push_back("# " + label);
        for (int j = 0; j < section->get_n_items(); ++j) {
            auto row = text(section->gobj(), j, G_MENU_ATTRIBUTE_LABEL);
            if (auto target = text(section->gobj(), j, G_MENU_ATTRIBUTE_TARGET); !target.empty())
                row += " [" + text(section->gobj(), j, G_MENU_ATTRIBUTE_ACTION) + " " + target + "]";
            out.push_back(row);
        }
    }
    return out;
}

// The last rows of the submenu, from the tenth Pandoc format on.
Rows tail(const Model& exports) {
    auto rows = drawn(exports);
    const auto opml = std::find(rows.begin(), rows.end(), "OPML… [win.exportPandoc 9]");
    return opml == rows.end() ? rows : Rows(opml, rows.end());
}

TEST(ExportProfilesMenu, TheSectionFollowsTheStoredProfiles) {
    Gio::init();
    SettingsHarness harness;
    auto& defaults = harness.defaults;
    defaults.set("exportProfiles", json::array({{{"name", "A"}, {"format", "html"}}, {{"name", "A"}}, {{"format", "pdf"}}}));
    MenuBar bar(MenuBar::Config{});
    const auto file = Localization::item("File", bar.model())->submenu();
    const auto exports = Localization::item("Export To", file)->submenu();
    MenuBarSections sections(bar);
    ExportProfilesMenu menu(defaults, sections);
    EXPECT_EQ(tail(exports), (Rows{"OPML… [win.exportPandoc 9]", "—", "# Profiles", "A… [win.exportProfile 0]",
                                   "A… [win.exportProfile 1]", "Profile… [win.exportProfile 2]", "—", "Export Again"}));

    // A change made elsewhere, one that leaves the profiles alone, and a value of another shape.
    defaults.set("exportProfiles", json::array({{{"name", "Book"}}}));
    defaults.set("htmlHead", "<meta>");
    const Rows one{"OPML… [win.exportPandoc 9]", "—", "# Profiles", "Book… [win.exportProfile 0]", "—", "Export Again"};
    EXPECT_EQ(tail(exports), one);
    defaults.set("exportProfiles", json::array({{{"name", 1}}}));
    EXPECT_EQ(tail(exports), (Rows{"OPML… [win.exportPandoc 9]", "—", "Export Again"}));
    defaults.set("exportProfiles", json::array({{{"name", "Book"}}}));
    EXPECT_EQ(tail(exports), one);
    // The last profile deleted: no section, no label.
    defaults.set("exportProfiles", json::array());
    EXPECT_EQ(tail(exports), (Rows{"OPML… [win.exportPandoc 9]", "—", "Export Again"}));
}

}  // namespace
}  // namespace tovra::test

// Edit ▸ AI Actions as the menu model the windows and the context menu read: its rows from real
// action folders, refilled when the settings or the user's folder change, and the AI items that
// follow `aiEnabled`.
#include <gtest/gtest.h>

#include <glib.h>
#include <giomm/menu.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ai/AIActionItem.hpp"
#include "aiactions/AIActionsMenu.hpp"
#include "app/MenuBarSections.hpp"
#include "editor/MainMenuItems.hpp"
#include "menus/MenuBar.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TestEnv.hpp"

namespace tovra {
namespace {

using test::writeFile;

std::string action(const std::string& front) { return "---\n" + front + "\n---\nDo it.\n"; }

struct Fixture {
    test::SettingsHarness h;
    test::TempDir user, builtIn;
    MenuBar bar{{.aiEnabled = true, .encodingLabels = {}}};
    MenuBarSections sections{bar};
    std::vector<bool> toolbars;  // every call of the toolbar hook
    std::unique_ptr<AIActionsMenu> menu;

    Fixture() {
        writeFile(builtIn.path() / "Proofread.md", action("name: Proofread"));
        writeFile(builtIn.path() / "Table.md", action("name: Sort Table\u2026\nchange: sort"));
        h.defaults.set("aiEnabled", true);
        menu = std::make_unique<AIActionsMenu>(AIActionsMenu::Config{
            .sections = sections,
            .defaults = h.defaults,
            .showToolbarItems = [this](bool shown) { toolbars.push_back(shown); },
            .userFolder = user.path(),
            .builtInFolder = builtIn.path(),
        });
        menu->refill();
    }

    /// The AI submenu as the context menu copies it: titles, "—" for a separator, and each
    /// row's action and target.
    std::vector<std::string> submenu() const {
        const auto items = mainMenuItems(G_MENU_MODEL(bar.model()->gobj()), true);
        std::vector<std::string> out;
        if (!items.ai) return out;
        for (const auto& e : items.ai->children)
            out.push_back(e.isSeparator() ? "—" : e.target.empty() ? e.title : e.title + " [" + e.action + " " + e.target + "]");
        return out;
    }
    /// The rows between the first two separators.
    std::vector<std::string> rows() const {
        const auto all = submenu();
        const auto first = std::find(all.begin(), all.end(), "—");
        if (first == all.end()) return {};
        return {first + 1, std::find(first + 1, all.end(), "—")};
    }
};

TEST(AIActionsMenu, RowsSitBetweenTheFirstTwoSeparatorsWithTheirTagsActionAndIcon) {
    Fixture f;
    writeFile(f.user.path() / "a.md", action("name: Alpha\nchange: alt"));
    f.menu->refill();
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"Proofread [win.aiAction-0 Proofread]",
                                                   "Sort Table\u2026 [win.aiAction-1 Sort Table\u2026]",
                                                   "Alpha [win.aiAction-2 Alpha]"}));
    const auto all = f.submenu();
    EXPECT_EQ(all.front(), "Show AI Actions");
    EXPECT_EQ(all.back(), "Stop");

    AIActionItem proofread, mine;
    proofread.name = "Proofread";
    proofread.change = "rewrite";
    mine.name = "Mine";
    mine.change = "meta";
    const auto rows = AIActionsMenu::rows({proofread, mine});
    EXPECT_EQ(rows[0].icon, "tools-check-spelling-symbolic");
    EXPECT_EQ(rows[1].icon, "");  // not a built-in name
    EXPECT_EQ(rows[1].action, "win.aiAction-4");

    // A second refill from the same files changes nothing; an emptied folder takes its row away.
    const int fills = f.menu->fills();
    f.menu->refill();
    EXPECT_EQ(f.menu->fills(), fills);
    EXPECT_EQ(f.rows().size(), 3u);
    std::filesystem::remove(f.user.path() / "a.md");
    f.menu->refill();
    EXPECT_EQ(f.rows().size(), 2u);
}

TEST(AIActionsMenu, ActionsOffHideTheItemAndTheToolbarItemsAndOnShowsThemAgain) {
    Fixture f;
    f.h.defaults.set("aiEnabled", false);
    EXPECT_FALSE(f.bar.aiShown());
    EXPECT_TRUE(f.submenu().empty());
    ASSERT_FALSE(f.toolbars.empty());
    EXPECT_FALSE(f.toolbars.back());
    f.h.defaults.set("aiEnabled", true);
    EXPECT_TRUE(f.bar.aiShown());
    EXPECT_TRUE(f.toolbars.back());
    EXPECT_EQ(f.rows().size(), 2u);

    // Without any action the section stays in place: the next action lands between the
    // separators again.
    std::filesystem::remove(f.builtIn.path() / "Proofread.md");
    std::filesystem::remove(f.builtIn.path() / "Table.md");
    f.menu->refill();
    EXPECT_EQ(f.submenu().front(), "Show AI Actions");
    writeFile(f.user.path() / "Late.md", action("name: Late"));
    f.h.defaults.set("someOtherSetting", 1);  // any settings change refills
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"Late [win.aiAction-0 Late]"}));
}

TEST(AIActionsMenu, AFileWrittenIntoTheUserFolderAppearsWhenTheWatchFires) {
    Fixture f;
    const int before = f.menu->fills();
    writeFile(f.user.path() / "Zed.md", action("name: Zed"));
    // Waits for the folder watch itself; the limit only bounds a broken run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (f.menu->fills() == before && std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(f.rows().back(), "Zed [win.aiAction-0 Zed]");
}

}  // namespace
}  // namespace tovra

// ToolbarEditsTest.cpp - the changes a user makes to the toolbar's list, stored in a real
// settings file and read back, and stored lists a user or an earlier version left broken.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "editor/ToolbarLayout.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "testing/TempDir.hpp"
#include "toolbarcustomize/ToolbarEdits.hpp"

namespace tovra {
namespace {

using Layout = ToolbarEdits::Layout;
using nlohmann::json;

// Checks the list edits against a settings file in a temporary directory. A case stores a list
// through one Defaults, edits what current() returns, and compares the result. Where the edit is
// accepted, it is stored and read through a second Defaults, so the comparison covers the file and
// not just memory. Other tests put raw JSON under the key to see what current() makes of it, and
// check which items are listed and offered.
class ToolbarEditsTest : public ::testing::Test {
protected:
    /// A fresh store, written at once, and a second one reading the same file.
    Defaults& store() {
        // Replaces the previous Defaults, so a reference from an earlier call dangles. The path
        // stays the same within a test, and the file may still hold the last case's list; each
        // case therefore sets its own list first.
        defaults = std::make_unique<Defaults>(dir.path() / "settings.json", scheduler, Defaults::Options{{}, false});
        return *defaults;
    }
    Layout readBack() {
        Defaults again{dir.path() / "settings.json", scheduler, Defaults::Options{{}, false}};
        // Read through current(), so an expected list must be one that its filter leaves
        // unchanged.
        return ToolbarEdits::current(again);
    }

    // Members are destroyed in reverse order, so `defaults` goes before the scheduler and the
    // directory it was given.
    test::TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    std::unique_ptr<Defaults> defaults;
};

TEST_F(ToolbarEditsTest, ChangesAreStoredAndReadBack) {
    // Seven entries, indices 0 to 6, so 7 is the first one outside. Entries 2 and 3 are the ones
    // the user does not see, and flexibleSpace stands twice to show that spaces are kept.
    const Layout start = {"flexibleSpace", "toggleSidebar", "sidebarTrackingSeparator", "listEdge", "flexibleSpace",
                          "textStyle", "find"};
    using Edit = std::function<std::optional<Layout>(const Layout&)>;
    struct Case {
        const char* name;
        Edit edit;
        std::optional<Layout> expected;  // nothing: the change is refused
    };
    // Indices count the whole list, hidden entries included. Moving 1 to 3 takes toggleSidebar
    // out, which brings listEdge to index 2 and the second flexibleSpace to 3, then inserts before
    // that space.
    const Case cases[] = {
        {"remove an item", [](const Layout& l) { return ToolbarEdits::remove(l, 5); },
         Layout{"flexibleSpace", "toggleSidebar", "sidebarTrackingSeparator", "listEdge", "flexibleSpace", "find"}},
        {"remove past the end", [](const Layout& l) { return ToolbarEdits::remove(l, 7); }, std::nullopt},
        {"move an item up", [](const Layout& l) { return ToolbarEdits::move(l, 6, 5); },
         Layout{"flexibleSpace", "toggleSidebar", "sidebarTrackingSeparator", "listEdge", "flexibleSpace", "find",
                "textStyle"}},
        {"move an item down past a hidden one", [](const Layout& l) { return ToolbarEdits::move(l, 1, 3); },
         Layout{"flexibleSpace", "sidebarTrackingSeparator", "listEdge", "toggleSidebar", "flexibleSpace",
                "textStyle", "find"}},
        {"move to the start", [](const Layout& l) { return ToolbarEdits::move(l, 6, 0); },
         Layout{"find", "flexibleSpace", "toggleSidebar", "sidebarTrackingSeparator", "listEdge", "flexibleSpace",
                "textStyle"}},
        {"move outside the list", [](const Layout& l) { return ToolbarEdits::move(l, 2, 7); }, std::nullopt},
        {"add an item", [](const Layout& l) { return ToolbarEdits::add(l, "statistics"); },
         Layout{"flexibleSpace", "toggleSidebar", "sidebarTrackingSeparator", "listEdge", "flexibleSpace",
                "textStyle", "find", "statistics"}},
        {"add a second space", [](const Layout& l) { return ToolbarEdits::add(l, "flexibleSpace"); },
         Layout{"flexibleSpace", "toggleSidebar", "sidebarTrackingSeparator", "listEdge", "flexibleSpace",
                "textStyle", "find", "flexibleSpace"}},
        {"add an item that is there", [](const Layout& l) { return ToolbarEdits::add(l, "find"); }, std::nullopt},
        {"add an unknown item", [](const Layout& l) { return ToolbarEdits::add(l, "docTitle"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& settings = store();
        ToolbarEdits::store(settings, start);
        // Edits what current() returns rather than `start`, so a case also fails if reading alone
        // changes the list.
        const auto changed = c.edit(ToolbarEdits::current(settings));
        EXPECT_EQ(changed, c.expected);
        // A refused change leaves nothing to store or read back.
        if (!changed) continue;
        ToolbarEdits::store(settings, *changed);
        EXPECT_EQ(readBack(), *changed);
    }

    // The default set: nothing stored, so later defaults show through.
    auto& settings = store();
    // Stored first, so that reset() has an entry to remove.
    ToolbarEdits::store(settings, start);
    ToolbarEdits::reset(settings);
    // The key itself must be gone: a stored copy of the default list would pass the next check as
    // well.
    EXPECT_FALSE(settings.persistentDomain().contains("toolbarItems"));
    EXPECT_EQ(readBack(), ToolbarLayout::defaultItems());
}

TEST_F(ToolbarEditsTest, BadStoredListsReadAsTheirUsablePart) {
    // Expected where the stored value is unusable as a whole. One number among the strings is
    // enough: the list falls back to the defaults instead of shrinking to find. As current() only
    // filters, that fallback comes from EditorToolbar::shownItems.
    const Layout defaults = ToolbarLayout::defaultItems();
    struct Case {
        const char* name;
        json stored;
        Layout expected;
    };
    // An empty array is a valid choice, a toolbar with everything removed, and must not be taken
    // for a missing value.
    const Case cases[] = {
        {"not a list", "find", defaults},
        {"a list with a number", json::array({"find", 3}), defaults},
        {"an object", json::object({{"find", true}}), defaults},
        {"unknown and retired items go", json::array({"find", "bogus", "sidebarMode", "", "docTitle", "lists"}),
         Layout{"find", "lists"}},
        {"a second copy of an item goes, spaces stay", json::array({"find", "space", "find", "space"}),
         Layout{"find", "space", "space"}},
        {"an earlier version's layout becomes the defaults",
         json::array({"flexibleSpace", "toggleSidebar", "listEdge", "sidebarTrackingSeparator", "textStyle", "lists",
                      "insert", "space", "ai", "sourceMode", "headings", "share", "space", "find"}),
         defaults},
        {"an empty list stays empty", json::array(), Layout{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& settings = store();
        // Set directly, because ToolbarEdits::store takes only a list of strings and could not
        // write a number or an object.
        settings.set("toolbarItems", c.stored);
        EXPECT_EQ(ToolbarEdits::current(settings), c.expected);
    }
}

TEST_F(ToolbarEditsTest, TheListedItemsAndWhatMayBeAdded) {
    // What the toolbar draws nothing for keeps its place but is not offered.
    for (const char* unseen : {"listEdge", "sidebarTrackingSeparator", "share", "bogus"})
        EXPECT_FALSE(ToolbarEdits::listed(unseen)) << unseen;
    for (const char* seen : {"find", "space", "flexibleSpace", "toggleSidebar", "typography"})
        EXPECT_TRUE(ToolbarEdits::listed(seen)) << seen;
    // Items the default set already holds, such as find, are not offered, while both spaces are.
    // The comparison also fixes the order, which is that of allowedItems and not of the layout.
    const auto addable = ToolbarEdits::addable(ToolbarLayout::defaultItems());
    EXPECT_EQ(addable, (Layout{"typography", "task", "link", "image", "quote", "statistics", "flexibleSpace", "space"}));
}

}  // namespace
}  // namespace tovra

// TreeExpansionTest.cpp - saving and restoring the expanded folders of a root over a list view
// in memory.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "folders/RootFolder.hpp"
#include "folders/TreeExpansion.hpp"
#include "folders/tests/FoldersTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A real root and a real expansion over the fake view. A reload of the tree calls
// `restoreTreeState`, so in these tests `setRoot` alone brings the saved folders back. That hook
// uses `expansion`, which is built after `root`, so it must not run while the root is being
// constructed.
struct ExpandingWindow {
    explicit ExpandingWindow(SidebarHarness& h)
        : root({h.defaults, h.made, h.queue, h.scheduler, *h.walkQueue, h.budget}, port,
               {.documentPath = {},
                .listView = [this] { return listView; },
                .treeReloaded = [this] { expansion.restoreTreeState(); },
                .rootApplied = {},
                .filesChanged = {},
                .invalidateRestorableState = {},
                .revealInNotes = {}}),
          expansion(h.defaults, root, port, {[this] { return listView; }, [this] { ++tagRefreshes; }}) {
        port.root = [this] { return root.root(); };
    }

    // The user expands or collapses a folder row; the view lists what it shows.
    void expand(const char* relative) {
        const auto node = find(relative);
        if (!node->children()) node->load(root.treeContext());
        port.expand(*node);
        // The call does not say which folder changed, so what gets saved has to be read from the
        // port. The port must therefore be updated first.
        expansion.itemExpanded(TreeExpansion::Item::folder, true);
    }
    void collapse(const char* relative) {
        // Removes this folder's own entry only. After `collapse("A")` an expanded `A/A1` is still
        // in the set, which the list view test relies on.
        port.expanded.erase(find(relative).get());
        expansion.itemCollapsed(TreeExpansion::Item::folder, true);
    }
    // Goes down one path component at a time and loads each folder not listed yet, so a test can
    // name a deep folder without opening its parents first.
    std::shared_ptr<FileNode> find(const fs::path& relative) {
        auto node = root.root();
        for (const auto& part : relative) {
            if (!node->children()) node->load(root.treeContext());
            node = child(*node, part.string());
        }
        return node;
    }
    std::vector<std::string> expandedNames() const {
        std::vector<std::string> result;
        for (const auto* node : port.expanded) result.push_back(node->path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }

    FakeTreePort port;
    bool listView = false;
    int tagRefreshes = 0;
    RootFolder root;
    // Holds on to the root and the port, so it comes after both and is destroyed before them.
    TreeExpansion expansion;
};

// The stored value is an object keyed by the root's full path, each entry being an array of paths
// relative to that root.
json saved(SidebarHarness& h, const fs::path& root) { return h.defaults.value("treeExpanded").value()[root.string()]; }

}  // namespace

TEST(TreeExpansion, ExpandedFoldersComeBackWithTheRoot) {
    SidebarHarness h;
    const auto notes = h.files.mkdir("Notes");
    h.files.mkdir("Notes/A/B");
    h.files.mkdir("Notes/C");
    {
        // The first window is gone before the second is made, so only the defaults can carry the
        // folders over.
        ExpandingWindow w(h);
        w.root.setRoot(notes, true);
        w.expand("A");
        w.expand("A/B");
        EXPECT_EQ(saved(h, notes), json({"A", "A/B"}));
        w.port.rootOpen = false;
        // A closed root row adds an entry of its own ahead of the folders without touching theirs,
        // and opening it takes that entry out again.
        w.expansion.itemCollapsed(TreeExpansion::Item::rootHeader, true);
        EXPECT_EQ(saved(h, notes), json({"", "A", "A/B"})) << "a collapsed root row goes first";
        w.port.rootOpen = true;
        w.expansion.itemExpanded(TreeExpansion::Item::rootHeader, true);
        EXPECT_EQ(saved(h, notes), json({"A", "A/B"}));
    }
    ExpandingWindow again(h);
    again.root.setRoot(notes, true);
    EXPECT_EQ(again.port.log, (std::vector<std::string>{"expand A", "expand B"})) << "parents first";
    EXPECT_TRUE(again.port.rootOpen);
    EXPECT_FALSE(again.expansion.restoringTree());
}

TEST(TreeExpansion, SavedFolderThatIsGoneExpandsItsDeepestAncestor) {
    SidebarHarness h;
    const auto notes = h.files.mkdir("Notes");
    h.files.mkdir("Notes/A");
    // Of `A/gone/deeper` only `A` exists, so `A` is expanded. `X` has no ancestor below the root
    // and expands nothing, and the entry of the other root is not applied here.
    h.defaults.set("treeExpanded", {{notes.string(), {"A/gone/deeper", "X"}},
                                    {(h.files / "Other").string(), {"A"}}});
    ExpandingWindow w(h);
    w.root.setRoot(notes, true);
    EXPECT_EQ(w.port.log, (std::vector<std::string>{"expand A"}));
    EXPECT_EQ(saved(h, notes), json({"A/gone/deeper", "X"})) << "restoring saves nothing";
}

TEST(TreeExpansion, MisshapedValueIsIgnoredAndReplaced) {
    SidebarHarness h;
    const auto notes = h.files.mkdir("Notes");
    h.files.mkdir("Notes/A");
    // The entry for this root is well formed, but the bad one beside it makes the whole value
    // count as unreadable, so `A` is not expanded.
    h.defaults.set("treeExpanded", {{notes.string(), {"A"}}, {"/elsewhere", "not an array"}});
    ExpandingWindow w(h);
    w.root.setRoot(notes, true);
    EXPECT_TRUE(w.port.log.empty());
    EXPECT_FALSE(w.expansion.savedTree());
    w.expand("A");
    // The next save starts afresh, so the bad entry for the other folder is gone as well.
    EXPECT_EQ(h.defaults.value("treeExpanded"), json({{notes.string(), {"A"}}}));
}

TEST(TreeExpansion, ListViewKeepsSavedFoldersNotShown) {
    SidebarHarness h;
    const auto notes = h.files.mkdir("Notes");
    for (const char* folder : {"Notes/A/A1", "Notes/B/B1", "Notes/C"}) h.files.mkdir(folder);
    ExpandingWindow w(h);
    w.root.setRoot(notes, true);
    w.expand("A");
    w.expand("A/A1");
    w.expand("B");
    w.expand("B/B1");
    EXPECT_EQ(saved(h, notes), json({"A", "A/A1", "B", "B/B1"}));

    // Only the flag changes here; nothing is saved until the next collapse.
    w.listView = true;
    w.collapse("A");
    EXPECT_EQ(saved(h, notes), json({"A/A1", "B", "B/B1"})) << "A/A1 is inside a collapsed folder: kept";
    w.collapse("B/B1");
    EXPECT_EQ(saved(h, notes), json({"A/A1", "B"})) << "a shown folder collapsed loses its entry";

    // Back in the tree view the saved list is replaced by the port's set. Of the four folders `A`,
    // `B/B1` and `B` have been collapsed by then, which leaves `A/A1`.
    w.listView = false;
    w.collapse("B");
    EXPECT_EQ(saved(h, notes), json({"A/A1"})) << "the tree view keeps only what is expanded";
}

// The preference serves as the start for new windows, while a window that has made a choice keeps
// to that choice. Two windows over the same defaults show the difference.
TEST(TreeExpansion, TagsGroupFollowsThisWindowsLastChoice) {
    SidebarHarness h;
    const auto notes = h.files.mkdir("Notes");
    h.defaults.setMany(storedValues({{"showTagsSection", true}, {"tagsSectionExpanded", true}}));
    ExpandingWindow first(h);
    first.root.setRoot(notes, true);
    EXPECT_EQ(first.port.tagsExpanded, 1) << "a new window starts from the preference";
    first.expansion.itemCollapsed(TreeExpansion::Item::tags, false);
    EXPECT_EQ(h.defaults.boolValue("tagsSectionExpanded"), false);

    ExpandingWindow second(h);
    second.expansion.itemExpanded(TreeExpansion::Item::tags, false);
    EXPECT_EQ(second.tagRefreshes, 1);
    EXPECT_EQ(h.defaults.boolValue("tagsSectionExpanded"), true);
    // Clearing and setting the root makes the first window restore again while the preference says
    // expanded. Had it followed the preference, the count would now be 2.
    first.root.setRoot(std::nullopt, false);
    first.root.setRoot(notes, true);
    EXPECT_EQ(first.port.tagsExpanded, 1) << "the first window keeps its own choice";

    // Rows the sidebar opens itself change no preference.
    second.expansion.setRestoringTree(true);
    // With the restoring flag up the collapse counts as the sidebar's own doing, so the preference
    // stays true.
    second.expansion.itemCollapsed(TreeExpansion::Item::tags, false);
    second.expansion.setRestoringTree(false);
    EXPECT_EQ(h.defaults.boolValue("tagsSectionExpanded"), true);
}

// SidebarTreeTest.cpp - the sidebar on screen over real folders: lazy listing, rows in the tree
// and list views, expansion kept across a restart and an outside rename, modes and empty states.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "folders/FileNode.hpp"
#include "folders/DocumentOutline.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/OutlineList.hpp"
#include "sidebar/SidebarController.hpp"
#include "sidebar/SidebarModes.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;

namespace tovra {
namespace {

using test::SidebarHarness;

// Runs the sidebar over real folders and compares its rows, as plain strings, with what is on
// disk. Each test writes files through the harness `h`, builds a sidebar on the harness's services
// and sets a root. Changes made on disk afterwards are announced with `filesChanged`, and a test
// must then pump until `relisting` is false before it looks at the new rows. Settings live in `h`
// and not in the sidebar, so a second sidebar in the same test starts from what the first one
// left.
class SidebarTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    /// A fake image viewer, the default for PNG images, that writes what it was given to
    /// `viewed`. In the folders GLib reads for this process (which it may have kept from an
    /// earlier test's settings).
    void fakeImageViewer(const fs::path& viewed) {
        // Both folders come from GLib itself, since it looks there for desktop files and defaults
        // when the picture is opened.
        const fs::path data = g_get_user_data_dir();
        const fs::path config = g_get_user_config_dir();
        fs::create_directories(data / "applications");
        fs::create_directories(config);
        // The shell takes the "sh" after the script as $0, so the file put in place of %f arrives
        // as $1. The stream is a temporary and is closed at the end of the statement, so the entry
        // is complete on disk before anything looks for it.
        std::ofstream(data / "applications" / "fake-viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Fake Viewer\nMimeType=image/png;\n"
            << "Exec=/bin/sh -c 'printf %s \"$1\" > " << viewed.string() << "' sh %f\n";
        // The desktop entry only says that the viewer can take PNG images; this line makes it the
        // default for them.
        std::ofstream(config / "mimeapps.list") << "[Default Applications]\nimage/png=fake-viewer.desktop\n";
    }

    // Sidebars from one test share the harness's defaults, which is how a restart is played:
    // destroy one, make another. The slice and the hooks can be replaced for tests that need them.
    std::unique_ptr<SidebarController> makeSidebar(Clock::Duration relistSlice = kRelistSlice,
                                                   SidebarHooks hooks = {}) {
        SidebarServices services{h.defaults, h.made, h.queue, h.scheduler, *h.walkQueue, h.budget};
        services.relistSlice = relistSlice;
        return std::make_unique<SidebarController>(services, std::move(hooks));
    }

    /// The names of the rows in order, a folder's with a trailing "/".
    static std::vector<std::string> rows(FileTree& tree) {
        std::vector<std::string> result;
        for (std::size_t i = 0; i < tree.rowCount(); ++i) {
            bool header = false;
            const auto node = tree.nodeAt(i, &header);
            // The root's header row gets "#" in front and no slash, though it is a folder too, so
            // it can't be mistaken for a folder row.
            result.push_back((header ? "#" : "") + node->path().filename().string() +
                             (node->isDirectory() && !header ? "/" : ""));
        }
        return result;
    }

    // Gives the first row with that name, or null when no row shows it. Names such as "n.md" occur
    // in several folders, so the tests look up only names that are unique among the rows, and a
    // folder's parent must be open first.
    static std::shared_ptr<FileNode> rowNode(FileTree& tree, const std::string& name) {
        for (std::size_t i = 0; i < tree.rowCount(); ++i)
            if (const auto node = tree.nodeAt(i); node && node->path().filename() == name) return node;
        return nullptr;
    }

    // The sidebars are locals of the tests, so they are gone before the harness they were built
    // on.
    SidebarHarness h;
};

TEST_F(SidebarTree, ListsLazilyAndShowsFoldersOnlyInTheListView) {
    h.files.write("Root/A/B/deep.md");
    h.files.write("Root/A/a.md");
    h.files.write("Root/C/c.md");
    // The upper-case extension is deliberate: the note must be listed all the same.
    h.files.write("Root/Notes.MD");
    auto sidebar = makeSidebar();
    sidebar->setRoot(h.files / "Root", false);
    auto& tree = sidebar->tree();
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"#Root", "A/", "C/", "Notes.MD"}));
    const auto a = rowNode(tree, "A");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->children()) << "a folder is listed when it is opened";

    tree.expand(*a);
    EXPECT_TRUE(a->children());
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"#Root", "A/", "B/", "a.md", "C/", "Notes.MD"}));
    // Opening A lists A alone. B now has a row, but its own children stay unread until it is
    // opened too.
    EXPECT_FALSE(rowNode(tree, "B")->children());

    sidebar->setFileView(FileView::list);
    // The files drop out and the folders stay. B is still there because A was open before the
    // switch and is open again after it.
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"#Root", "A/", "B/", "C/"})) << "expansion restored";
    // Only folders that hold folders have a disclosure.
    std::vector<std::string> expandable;
    for (const auto& node : tree.collapsedFolders()) expandable.push_back(node->path().filename().string());
    EXPECT_EQ(expandable, std::vector<std::string>{}) << "B and C hold no folders; A is open";
}

TEST_F(SidebarTree, ExpansionComesBackAfterARestartAndSurvivesAnOutsideRename) {
    h.files.write("Root/A/B/deep.md");
    h.files.write("Root/A/a.md");
    {
        // The inner scope destroys the first sidebar before the second is made, so the expansion
        // can only come back from what was stored outside it.
        auto sidebar = makeSidebar();
        sidebar->setRoot(h.files / "Root", false);
        auto& tree = sidebar->tree();
        // A goes first: B has no row until A is open, and `rowNode` would return null for it.
        tree.expand(*rowNode(tree, "A"));
        tree.expand(*rowNode(tree, "B"));
        EXPECT_EQ(rows(tree), (std::vector<std::string>{"#Root", "A/", "B/", "deep.md", "a.md"}));
    }
    auto sidebar = makeSidebar();
    sidebar->setRoot(h.files / "Root", false);
    auto& tree = sidebar->tree();
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"#Root", "A/", "B/", "deep.md", "a.md"}));

    // Both nodes are held from before the rename, so the checks below compare identity and not
    // just names.
    const auto a = rowNode(tree, "A");
    const auto deep = rowNode(tree, "deep.md");
    tree.select(*tree.rowOf(*deep));
    fs::rename(h.files / "Root/A", h.files / "Root/Renamed");
    sidebar->filesChanged();
    ASSERT_TRUE(h.pumpUntil([&] { return !sidebar->relisting(); }));
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"#Root", "Renamed/", "B/", "deep.md", "a.md"}));
    EXPECT_EQ(rowNode(tree, "Renamed"), a) << "the node survives the rename";
    EXPECT_TRUE(tree.isExpanded(*a));
    EXPECT_EQ(tree.selectedNode(), deep);
}

TEST_F(SidebarTree, RelistingOneFolderPerSliceKeepsExpansionAndSelection) {
    for (const auto* folder : {"F0", "F1", "F2", "F3", "F4"}) h.files.write(std::string("Root/") + folder + "/n.md");
    h.files.write("Root/F2/Sub/deep.md");
    // A slice of zero length replaces the usual one, so that the relisting is cut up as finely as
    // it can be.
    auto sidebar = makeSidebar(Clock::Duration::zero());
    sidebar->setRoot(h.files / "Root", false);
    auto& tree = sidebar->tree();
    // "Sub" comes last because its row exists only once F2 is open.
    for (const auto* folder : {"F0", "F1", "F2", "F3", "F4", "Sub"}) tree.expand(*rowNode(tree, folder));
    const auto f3 = rowNode(tree, "F3");
    const auto deep = rowNode(tree, "deep.md");
    tree.select(*tree.rowOf(*deep));
    const auto before = rows(tree);

    // One addition, one removal and one rename are announced together, so a single relisting has
    // to sort out all three.
    h.files.write("Root/F4/new.md");
    fs::remove_all(h.files / "Root/F1");
    fs::rename(h.files / "Root/F3", h.files / "Root/G3");
    sidebar->filesChanged();
    EXPECT_TRUE(sidebar->relisting());
    EXPECT_EQ(rows(tree), before) << "read off the main thread first";
    ASSERT_TRUE(h.pumpUntil([&] { return !sidebar->relisting(); }));
    // Thirteen rows become twelve: F1 and its note go, which takes two, and new.md adds one. The
    // renamed folder moves behind F4, still open with its note below it.
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"#Root", "F0/", "n.md", "F2/", "Sub/", "deep.md", "n.md", "F4/",
                                                    "n.md", "new.md", "G3/", "n.md"}));
    EXPECT_EQ(rowNode(tree, "G3"), f3) << "the renamed folder keeps its node";
    EXPECT_TRUE(tree.isExpanded(*f3));
    EXPECT_EQ(tree.selectedNode(), deep);

    // A change during a relisting outdates it: only the last one is taken in.
    h.files.write("Root/F0/later.md");
    sidebar->filesChanged();
    sidebar->filesChanged();
    ASSERT_TRUE(h.pumpUntil([&] { return !sidebar->relisting(); }));
    // Row 0 is the root and row 1 is F0, so row 2 is F0's first child, and later.md sorts before
    // n.md.
    EXPECT_EQ(rows(tree)[2], "later.md");
    EXPECT_EQ(tree.selectedNode(), deep);
}

TEST_F(SidebarTree, ALargeRootFillsByTurnsAndEveryRowCallSeesItsWholeFirstLevel) {
    // More rows than a screenful, and a folder among them.
    for (int i = 0; i < 150; ++i) h.files.write("Root/n" + std::to_string(1000 + i) + ".md");
    h.files.write("Root/zz/inner.md");
    // The expected rows are built from the root node's children and not from the tree's rows.
    // Asking for row 0 doesn't end the fill, so this can be used at any point.
    const auto whole = [](FileTree& tree) {
        std::vector<std::string> result{"#Root"};
        for (const auto& child : *tree.nodeAt(0)->children())
            result.push_back(child->path().filename().string() + (child->isDirectory() ? "/" : ""));
        return result;
    };
    const auto folder = [](FileTree& tree) {
        for (const auto& child : *tree.nodeAt(0)->children())
            if (child->isDirectory()) return child;
        return std::shared_ptr<FileNode>();
    };
    // Each entry is a call that needs the whole first level. Each gets a sidebar of its own below,
    // since the first such call ends the fill.
    const std::vector<std::pair<const char*, std::function<void(FileTree&)>>> calls{
        {"rowCount", [](FileTree& tree) { EXPECT_EQ(tree.rowCount(), 152u); }},
        {"nodeAt", [](FileTree& tree) { EXPECT_TRUE(tree.nodeAt(151)); }},
        {"rowOf", [&](FileTree& tree) { EXPECT_TRUE(tree.rowOf(*folder(tree))); }},
        {"expand", [&](FileTree& tree) { tree.expand(*folder(tree)); }},
        {"select", [&](FileTree& tree) {
             tree.select(151);
             EXPECT_EQ(tree.selectedNode(), tree.nodeAt(151));
         }},
        {"collapsedFolders", [&](FileTree& tree) {
             EXPECT_EQ(tree.collapsedFolders(), std::vector<std::shared_ptr<FileNode>>{folder(tree)});
         }},
        {"toggle", [&](FileTree& tree) { tree.toggle(*tree.rowOf(*folder(tree))); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        auto sidebar = makeSidebar();
        sidebar->setRoot(h.files / "Root", false);
        auto& tree = sidebar->tree();
        // The tree must still be filling here, or the call below would prove nothing.
        ASSERT_TRUE(tree.filling());
        // The root's own row and the Tags group's state leave the fill to its turns.
        EXPECT_TRUE(tree.nodeAt(0) && tree.rootExpanded());
        tree.tagsExpanded();
        EXPECT_TRUE(tree.filling());
        call(tree);
        // No turn of the main loop lies between the call and this check, so the call itself must
        // have taken in the rest.
        EXPECT_FALSE(tree.filling());
        auto wanted = whole(tree);
        // "expand" and "toggle" leave the folder open, which adds its note right below it. The
        // other calls leave the first level as it was.
        if (tree.isExpanded(*folder(tree))) wanted.insert(std::find(wanted.begin(), wanted.end(), "zz/") + 1, "inner.md");
        EXPECT_EQ(rows(tree), wanted);
        // A folder kept open would be opened again by the next sidebar, taking the fill at once.
        tree.collapse(*folder(tree));
    }

    // Left alone, the main loop's turns take it all in.
    auto sidebar = makeSidebar();
    sidebar->setRoot(h.files / "Root", false);
    auto& tree = sidebar->tree();
    ASSERT_TRUE(tree.filling());
    // The iteration doesn't block, so the condition is looked at again even when the loop has
    // nothing ready. `filling` only asks and doesn't finish the fill itself.
    ASSERT_TRUE(h.pumpUntil([&] {
        g_main_context_iteration(nullptr, FALSE);
        return !tree.filling();
    }));
    EXPECT_EQ(rows(tree), whole(tree));
}

TEST_F(SidebarTree, ModesAndEmptyStates) {
    h.defaults.set("sidebarMode", "Outline");
    int rootChanges = 0;
    SidebarHooks hooks;
    hooks.rootChanged = [&] { ++rootChanges; };
    auto sidebar = makeSidebar(kRelistSlice, std::move(hooks));
    EXPECT_EQ(sidebar->mode(), SidebarMode::files) << "letter case counts";
    ASSERT_TRUE(sidebar->emptyState());
    EXPECT_EQ(sidebar->emptyState()->title, "No Folder Open");

    sidebar->setRoot(h.files / "gone", false);
    ASSERT_TRUE(sidebar->emptyState());
    EXPECT_EQ(sidebar->emptyState()->title, "Folder Unavailable");
    EXPECT_TRUE(sidebar->emptyState()->openFolder);

    h.files.write("Root/a.md");
    sidebar->setRoot(h.files / "Root", false);
    EXPECT_FALSE(sidebar->emptyState());
    // One call came for the missing folder and one for Root: losing a root counts as a change as
    // well.
    EXPECT_EQ(rootChanges, 2) << "the menus hear of each root taken or lost";
    sidebar->setRoot(h.files / "Root", false);
    EXPECT_EQ(rootChanges, 2) << "the same root again changes nothing";

    sidebar->show(SidebarMode::outline, false);
    // Building the column replaced the unknown "Outline" with "files". Showing a mode with false
    // leaves that alone, while the call with true at the end of this test stores its mode.
    EXPECT_EQ(h.defaults.string("sidebarMode"), "files") << "stored when the column was built, not now";
    ASSERT_TRUE(sidebar->emptyState());
    EXPECT_EQ(sidebar->emptyState()->title, "No Headings");

    sidebar->outlineChanged({{1, "Intro", 0}, {2, "Part", 10}}, std::nullopt);
    EXPECT_FALSE(sidebar->emptyState());
    // "Part" at level 2 lies under "Intro" at level 1, so two rows mean that "Intro" is open.
    EXPECT_EQ(sidebar->outlineList().rowCount(), 2u) << "the heading is expanded";
    sidebar->outline().setFilter("Zzz  Yy");
    ASSERT_TRUE(sidebar->emptyState());
    EXPECT_EQ(sidebar->emptyState()->title, "No Results");
    // The message shows the words searched for, not the text as typed: lower case, with the double
    // space made single.
    EXPECT_EQ(sidebar->emptyState()->words, "zzz yy");

    sidebar->show(SidebarMode::search, true);
    EXPECT_EQ(h.defaults.string("sidebarMode"), "search");
    EXPECT_FALSE(sidebar->emptyState()) << "search with an empty query shows the tree";
}

TEST_F(SidebarTree, RowsActByKind) {
    // Without this filter the picture might have no row to activate.
    h.defaults.set("treeFilter", "all");
    h.files.write("Root/A/a.md");
    h.files.write("Root/Notes.markdown");
    // The length is given because the data holds zero bytes, and a plain C string would end at the
    // first of them.
    h.files.write("Root/picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // Declared before the sidebar, so the list the hook writes to outlives the sidebar that calls
    // it.
    std::vector<OpenRequest> requests;
    SidebarHooks hooks;
    hooks.openInPlace = [&](const OpenRequest& request) { requests.push_back(request); };
    SidebarController sidebar({h.defaults, h.made, h.queue, h.scheduler, *h.walkQueue, h.budget}, hooks);
    sidebar.setRoot(h.files / "Root", false);
    auto& tree = sidebar.tree();
    // Looked up again for each use, because rows shift: Notes.markdown is row 2 while A is closed
    // and row 3 once a.md shows.
    const auto rowNamed = [&](const std::string& name) { return *tree.rowOf(*rowNode(tree, name)); };

    // A folder opens and closes; the header row does nothing in the tree view.
    sidebar.activate(rowNamed("A"), false);
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"#Root", "A/", "a.md", "Notes.markdown", "picture.png"}));
    sidebar.activate(0, false);
    sidebar.activate(rowNamed("A"), false);
    EXPECT_EQ(rows(tree), (std::vector<std::string>{"#Root", "A/", "Notes.markdown", "picture.png"}));

    // Notes open from the sidebar, a new window with Ctrl; each request supersedes the last.
    sidebar.activate(rowNamed("Notes.markdown"), false);
    sidebar.activate(rowNamed("Notes.markdown"), true);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].file, h.files / "Root/Notes.markdown");
    EXPECT_FALSE(requests[0].newWindow);
    EXPECT_TRUE(requests[1].newWindow);
    EXPECT_FALSE(requests[0].current()) << "the second request took over";
    EXPECT_TRUE(requests[1].current());
    EXPECT_EQ(requests[1].root, h.files / "Root");

    // Anything else goes to the desktop's application for its type.
    const auto viewed = h.files / "viewed";
    // The viewer must be in place before the picture is activated. Its output lies beside Root and
    // not in it, so it adds no row to the tree.
    fakeImageViewer(viewed);
    sidebar.activate(rowNamed("picture.png"), false);
    EXPECT_EQ(requests.size(), 2u);
    // The shell creates the file before printf writes to it, so its existence alone could be seen
    // while it is still empty.
    ASSERT_TRUE(h.pumpUntil([&] { return fs::exists(viewed) && fs::file_size(viewed) > 0; }));
    EXPECT_EQ(test::fileText(viewed), (h.files / "Root/picture.png").string());
}

}  // namespace
}  // namespace tovra

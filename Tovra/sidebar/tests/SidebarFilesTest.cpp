// SidebarFilesTest.cpp - the folder tree's file commands over real folders in a window: a new
// note gets the first free name with its base name selected for renaming and still opens after
// Escape, refused and trimmed names, and the Trash with its undo.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "folders/FileNode.hpp"
#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarController.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;

namespace tovra {
namespace {

using test::SidebarHarness;

// Links are never busy here.
class IdleLinks final : public WikiRename {
public:
    bool busy() const override { return false; }
    void whenIdle(std::function<void()> work) override { work(); }
    void update(const fs::path&, const fs::path&, const fs::path&, bool) override {}
};

class SidebarFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        h.defaults.set("confirmTrash", false);
        SidebarHooks hooks;
        hooks.openInPlace = [this](const OpenRequest& request) { opened.push_back(request.file); };
        hooks.presentError = [this](const std::string& message, const std::string&) { errors.push_back(message); };
        sidebar = std::make_unique<SidebarController>(
            SidebarServices{h.defaults, h.made, h.queue, h.scheduler, *h.walkQueue, h.budget, &ops}, hooks);
        window.set_child(sidebar->view());
        window.set_default_size(300, 500);
        window.present();
    }

    void TearDown() override {
        window.unset_child();
        sidebar.reset();
    }

    /// Turns both main loops until `condition` holds.
    bool pump(const std::function<bool()>& condition) {
        return h.pumpUntil([&] {
            while (g_main_context_iteration(nullptr, FALSE)) {}
            return condition();
        });
    }

    SidebarHarness h;
    IdleLinks links;
    FileOps ops{links, h.queue, {}};
    std::vector<fs::path> opened;
    std::vector<std::string> errors;
    Gtk::Window window;
    std::unique_ptr<SidebarController> sidebar;
};

TEST_F(SidebarFiles, NewFileTakesTheFirstFreeNameAndStillOpensAfterEscape) {
    h.files.write("Root/Untitled.md");
    sidebar->setRoot(h.files / "Root", false);
    sidebar->create(sidebar->folderFor(nullptr, true), false);
    const auto made = h.files / "Root" / "Untitled 2.md";
    EXPECT_TRUE(fs::exists(made));
    ASSERT_TRUE(sidebar->renaming());
    EXPECT_EQ(sidebar->renaming()->path(), made);
    EXPECT_EQ(sidebar->tree().selectedNode(), sidebar->renaming());

    // The base name is selected in the field, in characters.
    ASSERT_TRUE(pump([&] { return window.get_focus() != nullptr; }));
    auto* field = dynamic_cast<Gtk::Editable*>(window.get_focus());
    ASSERT_NE(field, nullptr);
    int start = -1, end = -1;
    field->get_selection_bounds(start, end);
    EXPECT_EQ(field->get_text(), "Untitled 2.md");
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 10);

    // Escape keeps the name and opens the note.
    sidebar->endRename(std::nullopt);
    EXPECT_FALSE(sidebar->renaming());
    EXPECT_EQ(opened, std::vector<fs::path>{made});
    EXPECT_TRUE(fs::exists(made));

    // Undo trashes the new note.
    ASSERT_TRUE(ops.undo().canUndo());
    ops.undo().undo();
    EXPECT_FALSE(fs::exists(made));
}

TEST_F(SidebarFiles, RenamesRefuseBadNamesAndTrimTheField) {
    const auto note = h.files.write("Root/a.md");
    sidebar->setRoot(h.files / "Root", false);
    for (const std::string name : {"", "a/b", "a:b", ".", ".."}) {
        EXPECT_THROW(sidebar->commitRename(note, name), std::exception) << "'" << name << "'";
        EXPECT_TRUE(fs::exists(note));
    }
    sidebar->beginRename(sidebar->nodeAt(note), false);
    sidebar->endRename(std::string(" x.md \n"));
    EXPECT_TRUE(fs::exists(h.files / "Root/x.md"));
    EXPECT_FALSE(fs::exists(note));
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(sidebar->tree().selectedNode());
    EXPECT_EQ(sidebar->tree().selectedNode()->path(), h.files / "Root/x.md");

    // The same name again renames nothing and records nothing.
    const auto steps = ops.undo().undoMenuItemTitle();
    sidebar->beginRename(sidebar->nodeAt(h.files / "Root/x.md"), false);
    sidebar->endRename(std::string("x.md"));
    EXPECT_EQ(ops.undo().undoMenuItemTitle(), steps);
}

TEST_F(SidebarFiles, TrashedItemsComeBackWithUndo) {
    const auto note = h.files.write("Root/a.md", "# A\n");
    sidebar->setRoot(h.files / "Root", false);
    sidebar->trashItem(note);
    EXPECT_FALSE(fs::exists(note));
    ASSERT_TRUE(ops.undo().canUndo());
    ops.undo().undo();
    EXPECT_EQ(test::fileText(note), "# A\n");
}

}  // namespace
}  // namespace tovra

// SidebarFilesTest.cpp - the folder tree's file commands over real folders in a window: a new
// note gets the first free name with its base name selected for renaming and still opens after
// Escape, once the links of its rename followed; refused and trimmed names, renamed rows showing
// their new names, and the Trash with its undo.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <map>

#include "folders/FileNode.hpp"
#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "sidebar/tests/SidebarWindowTest.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarController.hpp"
#include "sidebar/SidebarDrop.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;

namespace tovra {
namespace {

using test::SidebarHarness;

class SidebarFiles : public test::SidebarWindowTest {
protected:
    void SetUp() override {
        h.defaults.set("confirmTrash", false);
        SidebarHooks hooks;
        hooks.openInPlace = [this](const OpenRequest& request) { opened.push_back(request.file); };
        hooks.presentError = [this](const std::string& message, const std::string&) { errors.push_back(message); };
        hooks.collision = [this](const std::string& name, bool canReplace, std::function<void(Collision)> answer) {
            asked.push_back(name + (canReplace ? "" : " (no replace)"));
            const auto next = answers.empty() ? Collision::stop : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            answer(next);
        };
        sidebar = std::make_unique<SidebarController>(
            SidebarServices{h.defaults, h.made, h.queue, h.scheduler, *h.walkQueue, h.budget, &ops}, hooks);
        window.set_child(sidebar->view());
        window.set_default_size(300, 500);
        window.present();
    }

    /// The name the item's row shows on screen; empty while it has no cell there.
    std::string shownName(const fs::path& item) {
        auto& tree = sidebar->tree();
        const auto node = sidebar->nodeAt(item);
        const auto row = node ? tree.rowOf(*node) : std::nullopt;
        auto* content = row ? tree.rowWidget(*row) : nullptr;
        for (auto* child = content ? content->get_first_child() : nullptr; child; child = child->get_next_sibling())
            if (auto* label = dynamic_cast<Gtk::Label*>(child)) return label->get_text();
        return {};
    }

    std::vector<fs::path> opened;
    std::vector<std::string> errors;
    std::vector<std::string> asked;
    std::vector<Collision> answers;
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

// The note opens once the links of its rename have followed: their update goes through the page
// of every open note, and the new note opened in place of the window's would take that page away.
TEST_F(SidebarFiles, ANewNoteOpensOnceTheLinksOfItsRenameFollowed) {
    const auto root = h.files.mkdir("Root");
    sidebar->setRoot(root, false);
    sidebar->create(sidebar->folderFor(nullptr, true), false);
    ASSERT_TRUE(sidebar->renaming());
    links.holding = true;
    sidebar->endRename(std::string("Plan.md"));
    EXPECT_TRUE(fs::exists(root / "Plan.md"));
    EXPECT_TRUE(opened.empty()) << "opened while its links were still following";
    links.release();
    EXPECT_EQ(opened, std::vector<fs::path>{root / "Plan.md"});

    // A note the user opened meanwhile stays in front.
    opened.clear();
    sidebar->create(sidebar->folderFor(nullptr, true), false);
    links.holding = true;
    sidebar->endRename(std::string("Later.md"));
    sidebar->openInPlace(root / "Plan.md", false, false, false);
    links.release();
    EXPECT_EQ(opened, std::vector<fs::path>{root / "Plan.md"});
    EXPECT_TRUE(errors.empty());
}

// A renamed item keeps its row, and the row shows its new name, whoever renamed it.
TEST_F(SidebarFiles, RenamedRowsShowTheirNewNames) {
    const auto root = h.files / "Root";
    h.files.write("Root/a.md");
    h.files.write("Root/F/inner.md");
    sidebar->setRoot(root, false);
    auto& tree = sidebar->tree();
    tree.expand(*sidebar->nodeAt(root / "F"));
    ASSERT_TRUE(pump([&] { return shownName(root / "a.md") == "a" && shownName(root / "F/inner.md") == "inner"; }));

    struct Case {
        const char* name;
        fs::path from, to;
        std::function<void()> rename;
        std::string shown;
    };
    const Case cases[] = {
        {"a note renamed in its row's field", root / "a.md", root / "b.md",
         [&] {
             sidebar->beginRename(sidebar->nodeAt(root / "a.md"), false);
             // The field's text part holds the keyboard.
             const auto field = [&] {
                 auto* focus = window.get_focus();
                 return focus ? dynamic_cast<Gtk::Entry*>(focus->get_parent()) : nullptr;
             };
             ASSERT_TRUE(pump([&] { return field() != nullptr; }));
             field()->set_text("b.md");
             g_signal_emit_by_name(field()->gobj(), "activate");  // Return
         },
         "b"},
        {"a folder renamed by another program", root / "F", root / "G",
         [&] {
             fs::rename(root / "F", root / "G");
             sidebar->filesChanged();
         },
         "G"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto node = sidebar->nodeAt(c.from);
        ASSERT_TRUE(node);
        const auto row = tree.rowOf(*node);
        // Selected already, as the open note's row is: a rename that leaves the selection as it
        // was binds no cell anew.
        tree.select(*row);
        c.rename();
        ASSERT_TRUE(pump([&] { return !sidebar->relisting() && sidebar->nodeAt(c.to); }));
        EXPECT_EQ(sidebar->nodeAt(c.to), node);
        EXPECT_EQ(tree.rowOf(*node), row) << "the row stays where it was";
        EXPECT_EQ(shownName(c.to), c.shown);
    }
    EXPECT_TRUE(tree.isExpanded(*sidebar->nodeAt(root / "G")));
    EXPECT_EQ(shownName(root / "G/inner.md"), "inner");
    EXPECT_TRUE(errors.empty());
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

TEST_F(SidebarFiles, DropsAreRefusedIntoThemselvesAndCopyOnlyWhenTheyMust) {
    const auto root = h.files / "Root";
    h.files.write("Root/A/B/b.md");
    const auto a = root / "A";
    struct Case {
        fs::path item, folder;
        bool copy, allowed;
    };
    const Case cases[] = {
        {a, a, false, false},                 // onto itself
        {a, a / "B", true, false},            // into its own subfolder
        {a / "B/b.md", a / "B", false, false},  // already there
        {a / "B/b.md", a / "B", true, true},    // a copy there is a duplicate
        {a / "B/b.md", root, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dropAllowed({c.item}, c.folder, c.copy), c.allowed) << c.item << " into " << c.folder;
    EXPECT_FALSE(dropCopies({a / "B/b.md"}, root, true)) << "same device: a move";
    EXPECT_TRUE(dropCopies({a / "B/b.md"}, root, false)) << "the source allows no move";
    struct ::stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(root.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second device here";
    EXPECT_TRUE(dropCopies({"/dev/shm"}, root, true)) << "another device: a copy";
}

TEST_F(SidebarFiles, TakenNamesKeepBothReplaceInOneUndoOrStop) {
    const auto root = h.files / "Root";
    h.files.write("Root/In/a.md", "old a\n");
    h.files.write("Root/In/b.md", "old b\n");
    const auto a = h.files.write("Out/a.md", "new a\n");
    const auto b = h.files.write("Out/b.md", "new b\n");
    const auto c = h.files.write("Out/c.md", "new c\n");
    sidebar->setRoot(root, false);
    const auto in = sidebar->nodeAt(root / "In");
    ASSERT_TRUE(in);
    const auto row = *sidebar->tree().rowOf(*in);

    // Keep Both numbers the new one.
    answers = {Collision::keepBoth};
    ASSERT_TRUE(sidebar->drop({a}, row, true));
    EXPECT_EQ(asked, std::vector<std::string>{"a.md"});
    EXPECT_EQ(test::fileText(root / "In/a 2.md"), "new a\n");
    EXPECT_EQ(test::fileText(root / "In/a.md"), "old a\n");
    ops.undo().undo();
    EXPECT_EQ(test::fileText(a), "new a\n") << "moved back";
    EXPECT_FALSE(fs::exists(root / "In/a 2.md"));

    // Replace trashes the old one; one undo restores both.
    answers = {Collision::replace};
    ASSERT_TRUE(sidebar->drop({b}, row, true));
    EXPECT_EQ(test::fileText(root / "In/b.md"), "new b\n");
    EXPECT_FALSE(fs::exists(b));
    ops.undo().undo();
    EXPECT_EQ(test::fileText(root / "In/b.md"), "old b\n");
    EXPECT_EQ(test::fileText(b), "new b\n");

    // Stop at the second item: only the first was placed, and it is selected.
    answers = {Collision::stop};
    asked.clear();
    ASSERT_TRUE(sidebar->drop({c, a, b}, row, true));
    EXPECT_EQ(asked, std::vector<std::string>{"a.md"});
    EXPECT_TRUE(fs::exists(root / "In/c.md"));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    ASSERT_TRUE(sidebar->tree().selectedNode());
    EXPECT_EQ(sidebar->tree().selectedNode()->path(), root / "In/c.md");
    EXPECT_TRUE(errors.empty());
}

// A dropped copy is made as Duplicate makes one: exclusively, times and links kept, and never
// into or over what holds the name.
TEST_F(SidebarFiles, DroppedCopiesAreExactAndNeverTouchWhatIsThere) {
    const auto root = h.files / "Root";
    const auto in = h.files.mkdir("Root/In");
    h.files.write("Root/In/a.md", "old a\n");
    h.files.write("Root/In/F/old.md", "old\n");
    const auto a = h.files.write("Out/a.md", "new a\n");
    const auto c = h.files.write("Out/c.md", "new c\n");
    h.files.write("Out/F/new.md", "new\n");
    h.files.symlink("new.md", "Out/F/link");
    const auto f = h.files / "Out/F";
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    for (const auto& file : {a, c, f / "new.md"}) ::utimensat(AT_FDCWD, file.c_str(), old, 0);
    sidebar->setRoot(root, false);
    const auto row = *sidebar->tree().rowOf(*sidebar->nodeAt(in));
    const auto mtime = [](const fs::path& path) {
        struct ::stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mtim.tv_sec;
    };
    // What the folder In holds besides the Trash: each file's text, each link's target.
    const auto contents = [&] {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(in)) {
            const auto name = entry.path().lexically_relative(in).string();
            if (entry.is_symlink())
                found[name] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                found[name] = test::fileText(entry.path());
        }
        return found;
    };
    using Contents = std::map<std::string, std::string>;
    const Contents before{{"a.md", "old a\n"}, {"F/old.md", "old\n"}};
    struct Case {
        const char* name;
        fs::path item;
        Collision answer;
        Contents after;
        fs::path copied;  // the copied file whose time is kept
    };
    const Case cases[] = {
        {"a free name", c, Collision::stop, {{"a.md", "old a\n"}, {"F/old.md", "old\n"}, {"c.md", "new c\n"}}, "c.md"},
        {"a file, Keep Both", a, Collision::keepBoth,
         {{"a.md", "old a\n"}, {"a 2.md", "new a\n"}, {"F/old.md", "old\n"}}, "a 2.md"},
        {"a folder, Keep Both: no merge", f, Collision::keepBoth,
         {{"a.md", "old a\n"}, {"F/old.md", "old\n"}, {"F 2/new.md", "new\n"}, {"F 2/link", "-> new.md"}},
         "F 2/new.md"},
        {"a file, Replace", a, Collision::replace, {{"a.md", "new a\n"}, {"F/old.md", "old\n"}}, "a.md"},
        {"a folder, Replace: no merge", f, Collision::replace,
         {{"a.md", "old a\n"}, {"F/new.md", "new\n"}, {"F/link", "-> new.md"}}, "F/new.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers = {c.answer};
        ASSERT_TRUE(sidebar->drop({c.item}, row, false));
        EXPECT_EQ(contents(), c.after);
        EXPECT_EQ(mtime(in / c.copied), 1000) << "the copy keeps its time";
        EXPECT_TRUE(fs::exists(c.item)) << "a copy leaves the original";
        ops.undo().undo();
        EXPECT_EQ(contents(), before) << "one undo takes the copy away and puts back what it replaced";
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace tovra

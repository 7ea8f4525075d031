// SidebarMenuTest.cpp - the folder tree's context menu by row kind, the tree's Trash keys, the
// Trash's confirmation then Undo, deleting for good where no Trash can be made, the outline's
// menu, and Show in File Manager reaching a fake file manager on a private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "folders/FileNode.hpp"
#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "sidebar/tests/SidebarWindowTest.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/OutlineList.hpp"
#include "sidebar/SidebarController.hpp"
#include "testing/FakeFileManager.hpp"
#include "testing/TestSessionBus.hpp"
#include "testing/TestEnv.hpp"
#include "testing/XTestInput.hpp"

#include <X11/keysym.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace tovra {
namespace {

using test::FakeFileManager;
using test::TestSessionBus;
using test::SidebarHarness;
using TovraCore::FileTags;
using TovraCore::FolderTags;

// Drives a real SidebarController, mounted in a shown window over a small folder on disk, and
// checks what its menus, gestures, keys and dialogs do to the tree and the files. SetUp leaves the
// sidebar without a root, so a test that needs the folder tree calls setRoot itself, after
// changing any settings or files it wants in place first. Menus are read by comparing the popovers
// before and after opening one, and dialogs by searching the toplevel windows. Work that finishes
// later is awaited with pump, so a check without a pump also demands that the result is there at
// once.
class SidebarMenu : public test::SidebarWindowTest {
protected:
    void SetUp() override {
        // Set before the controller is built. The tests look up p.png as a row, so the tree has to
        // list files that are not notes too.
        h.defaults.set("treeFilter", "all");
        root = h.files / "Root";
        // A holds exactly one file, so opening it adds exactly one row; the click test counts on
        // that.
        h.files.write("Root/A/a.md");
        h.files.write("Root/n.md", "# N\n");
        h.files.write("Root/p.png");
        SidebarServices services{h.defaults, h.made, h.queue, h.scheduler, *h.walkQueue, h.budget, &ops};
        // Stands in for the tag scan: it ignores the folder it is asked about and completes before
        // returning, with the tag "t" on n.md. That gives the Tags group one tag row to test
        // against.
        services.folderTags = [](std::string_view, bool, std::uint32_t, GCancellable*,
                                 TovraCore::Completion<FolderTags> done) {
            done(TovraCore::AsyncResult<FolderTags>(FolderTags{{FileTags{"n.md", {"t"}}}, false}));
        };
        sidebar = std::make_unique<SidebarController>(services, SidebarHooks{});
        window.set_child(sidebar->view());
        window.set_default_size(300, 500);
        window.present();
        pump([&] { return sidebar->view().get_mapped(); });
    }

    // Scans the rows for the first whose node has this file name; rows without a node are passed
    // over. A miss records a failure but does not stop the test, and the 0 it returns is the
    // root's row. Inside a pump condition a miss fails the test even if the row turns up later, so
    // call it only once the row exists. Indices shift when folders open or items go, so look the
    // row up again at each use.
    std::size_t rowNamed(const std::string& name) {
        auto& tree = sidebar->tree();
        for (std::size_t i = 0; i < tree.rowCount(); ++i)
            if (const auto node = tree.nodeAt(i); node && node->path().filename() == name) return i;
        ADD_FAILURE() << name;
        return 0;
    }

    // One menu entry as plain strings, copied out so that it outlives the popover. An attribute
    // the entry lacks is an empty string.
    struct MenuItem {
        std::string label;
        std::string accel;
        std::string action;
    };

    /// The items of the menu that `open` pops up on `view`, "---" between sections; nothing
    /// when none opens.
    static std::vector<MenuItem> popUp(Gtk::Widget& view, const std::function<void()>& open) {
        // Looks only at direct children of the view, so a popover has to be parented to the very
        // widget passed in to be seen.
        const auto popovers = [&] {
            std::vector<Gtk::PopoverMenu*> found;
            for (auto* child = view.get_first_child(); child; child = child->get_next_sibling())
                if (auto* popover = dynamic_cast<Gtk::PopoverMenu*>(child)) found.push_back(popover);
            return found;
        };
        const auto before = popovers().size();
        open();
        const auto after = popovers();
        std::vector<MenuItem> items;
        // No additional popover means that open() declined to show a menu, which callers see as an
        // empty list.
        if (after.size() == before) return items;
        // Menus opened earlier may still be children of the view, so the newest is taken from the
        // end of the child list.
        auto* popover = after.back();
        const auto text = [](GMenuModel* model, int i, const char* attribute) {
            gchar* value = nullptr;
            // The "s" format hands back a newly allocated string, which is freed below; value
            // stays null when the attribute is missing.
            g_menu_model_get_item_attribute(model, i, attribute, "s", &value);
            std::string out = value ? value : "";
            g_free(value);
            return out;
        };
        const auto add = [&](GMenuModel* model) {
            for (int i = 0; i < g_menu_model_get_n_items(model); ++i)
                items.push_back({text(model, i, "label"), text(model, i, "accel"), text(model, i, "action")});
        };
        // Handles both menu shapes. With sections, each one's items are added with "---" between
        // them, so sections {Rename} and {Pin Folder} read as Rename, ---, Pin Folder. Without
        // sections, the top-level items are read directly, as the outline's menu may need.
        const auto menu = popover->get_menu_model();
        bool sections = false;
        for (int s = 0; s < menu->get_n_items(); ++s)
            if (const auto section = menu->get_item_link(s, Gio::MenuModel::Link::SECTION)) {
                // Skipped while the list is empty, so the result never starts with a separator.
                if (!items.empty()) items.push_back({"---", "", ""});
                add(section->gobj());
                sections = true;
            }
        if (!sections) add(menu->gobj());
        popover->popdown();
        return items;
    }

    /// The menu a right click on `row` opens, "---" between sections; nothing when none opens.
    std::vector<std::string> menuOf(std::optional<std::size_t> row) {
        // The row is handed straight to showContextMenu, so no pointer event is involved; nullopt
        // stands for the empty space below the rows.
        std::vector<std::string> labels;
        for (const auto& item : popUp(sidebar->tree().widget(), [&] { sidebar->showContextMenu(row, 10, 10); }))
            labels.push_back(item.label);
        return labels;
    }

    // Finds the message dialog now on screen, or null. The visibility test matters because a
    // dismissed dialog may still be listed as a toplevel for a while.
    Gtk::MessageDialog* dialog() {
        for (auto* top : Gtk::Window::list_toplevels())
            if (auto* found = dynamic_cast<Gtk::MessageDialog*>(top); found && found->get_visible()) return found;
        return nullptr;
    }

    fs::path root;
};

TEST_F(SidebarMenu, MenuByRowKind) {
    EXPECT_TRUE(menuOf(std::nullopt).empty()) << "no root: no menu";
    h.defaults.set("showTagsSection", true);
    h.defaults.set("tagsSectionExpanded", true);
    sidebar->setRoot(root, false);
    // The tag rows checked at the end exist only once the tags have reached the sidebar.
    pump([&] { return !sidebar->tags().roots().empty(); });
    using Items = std::vector<std::string>;
    const Items folderTail{"---", "Rename", "Duplicate", "Move to Trash", "---", "Pin Folder", "---",
                           "Show in File Manager"};
    Items folder{"New File", "New Folder"};
    folder.insert(folder.end(), folderTail.begin(), folderTail.end());
    const Items other{"New File", "New Folder", "---", "Rename", "Duplicate", "Move to Trash", "---",
                      "Show in File Manager"};
    Items note{"Open in New Tab", "Open in New Window", "---"};
    note.insert(note.end(), other.begin(), other.end());
    const Items space{"New File", "New Folder", "---", "Pin Folder", "---", "Show in File Manager"};
    EXPECT_EQ(menuOf(rowNamed("n.md")), note);
    EXPECT_EQ(menuOf(rowNamed("p.png")), other);
    EXPECT_EQ(menuOf(rowNamed("A")), folder);
    EXPECT_EQ(menuOf(std::nullopt), space);
    EXPECT_EQ(menuOf(0), space) << "the root's row";

    // A pinned folder offers to unpin it.
    sidebar->tree().widget().activate_action("sidebar.pin");
    // The action carries no row of its own: it applies to the menu opened last, which was
    // menuOf(0) just above, so the root is what gets pinned. Another menuOf call in between would
    // change the target.
    EXPECT_EQ(h.defaults.stringArray("pinnedFolders"), std::vector<std::string>{root.string()});
    // Index 3 follows New File, New Folder and the separator, the place where "Pin Folder" stood
    // in the same menu before.
    EXPECT_EQ(menuOf(0)[3], "Unpin Folder");
    // Only Move to Trash shows a key: the tree's own Ctrl+BackSpace.
    for (const auto& item : popUp(sidebar->tree().widget(), [&] { sidebar->showContextMenu(rowNamed("n.md"), 10, 10); }))
        EXPECT_EQ(item.accel, item.label == "Move to Trash" ? "<Control>BackSpace" : "") << item.label;

    // The Tags group's rows have none.
    const auto tags = *sidebar->tree().tagsRow();
    // tagsRow is the group's header and the row after it is the first tag. This assertion keeps
    // the empty-menu check below from passing on some other kind of row.
    ASSERT_TRUE(sidebar->tree().tagAt(tags + 1));
    EXPECT_TRUE(menuOf(tags).empty());
    EXPECT_TRUE(menuOf(tags + 1).empty());
}

// The list's one click gesture and one drag source find the row under the pointer.
TEST_F(SidebarMenu, ClicksAndDragsReachTheRowUnderThePointer) {
    sidebar->setRoot(root, false);
    auto& tree = sidebar->tree();
    auto& view = tree.widget();
    // Waits for a real width, because the points below are computed from the row's allocated size
    // and would be meaningless before layout.
    ASSERT_TRUE(pump([&] { return tree.rowWidget(rowNamed("n.md")) && tree.rowWidget(rowNamed("n.md"))->get_width() > 0; }));
    Gtk::GestureClick* click = nullptr;
    Gtk::DragSource* drag = nullptr;
    const auto controllers = view.observe_controllers();
    for (guint i = 0; i < controllers->get_n_items(); ++i) {
        // The list model returns a new reference, dropped at the end of each pass. The wrappers
        // are taken without a reference of their own and stay valid because the view keeps its
        // controllers alive.
        auto* object = static_cast<GObject*>(g_list_model_get_item(controllers->gobj(), i));
        // The button check picks out the primary-button gesture from any other click gesture on
        // the view.
        if (GTK_IS_GESTURE_CLICK(object) && gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(object)) == GDK_BUTTON_PRIMARY)
            click = dynamic_cast<Gtk::GestureClick*>(Glib::wrap_auto(object, false));
        if (GTK_IS_DRAG_SOURCE(object)) drag = dynamic_cast<Gtk::DragSource*>(Glib::wrap_auto(object, false));
        g_object_unref(object);
    }
    ASSERT_TRUE(click && drag);
    // A point of the list view inside a row's cell, `dx` from the cell's left edge.
    const auto pointIn = [&](std::size_t row, double dx) {
        auto* content = tree.rowWidget(row);
        double x = 0;
        double y = 0;
        // The handlers expect coordinates of the whole list view, so the point is converted from
        // the row's content. A negative dx lands left of the content, where the expander sits.
        content->translate_coordinates(view, dx, content->get_height() / 2.0, x, y);
        return std::pair{x, y};
    };
    const auto clickAt = [&](std::pair<double, double> at) {
        // Emits the gesture's signal directly with a press count of 1, so the handler runs without
        // real pointer input and has only the coordinates to find the row by.
        g_signal_emit_by_name(click->gobj(), "released", 1, at.first, at.second);
    };

    // The disclosure is the expander's own; a click on the name opens the folder.
    const auto rows = tree.rowCount();
    // Six pixels left of the name is the expander's area. The handler must leave that click alone,
    // or the expander and the handler would both toggle the folder and cancel out.
    clickAt(pointIn(rowNamed("A"), -6));
    EXPECT_EQ(tree.rowCount(), rows);
    clickAt(pointIn(rowNamed("A"), 10));
    EXPECT_TRUE(tree.isExpanded(*tree.nodeAt(rowNamed("A"))));
    EXPECT_EQ(tree.rowCount(), rows + 1);

    // Asks the drag source what it would drag from this point, as GTK does when a drag begins. A
    // null provider means that no drag starts there, reported as nullopt.
    const auto dragged = [&](std::pair<double, double> at) -> std::optional<fs::path> {
        GdkContentProvider* provider = nullptr;
        g_signal_emit_by_name(drag->gobj(), "prepare", at.first, at.second, &provider);
        if (!provider) return std::nullopt;
        GValue value = G_VALUE_INIT;
        // The type set here tells the provider which format to produce, so a provider that cannot
        // offer a file list yields no file.
        g_value_init(&value, GDK_TYPE_FILE_LIST);
        std::optional<fs::path> file;
        if (gdk_content_provider_get_value(provider, &value, nullptr)) {
            // The caller owns the list but not the files in it, so only the list is freed. The
            // path is copied before the value that holds the files is unset.
            auto* files = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(&value)));
            if (files) file = fs::path(g_file_peek_path(G_FILE(files->data)));
            g_slist_free(files);
        }
        g_value_unset(&value);
        g_object_unref(provider);
        return file;
    };
    // a.md has a row only because the click above opened A, so this part depends on the earlier
    // one.
    ASSERT_TRUE(pump([&] { return tree.rowWidget(rowNamed("a.md")) && tree.rowWidget(rowNamed("a.md"))->get_width() > 0; }));
    EXPECT_EQ(dragged(pointIn(rowNamed("a.md"), 10)), root / "A/a.md");
    EXPECT_EQ(dragged(pointIn(rowNamed("n.md"), 10)), root / "n.md");
    EXPECT_EQ(dragged(pointIn(0, 10)), std::nullopt) << "the root's row";
}

TEST_F(SidebarMenu, TrashAsksFirstThenUndoRestores) {
    h.defaults.set("confirmTrash", true);
    sidebar->setRoot(root, false);
    const auto note = root / "n.md";

    // Cancel keeps the note.
    sidebar->trashItem(note);
    ASSERT_TRUE(pump([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->property_text().get_value(), "Move \u201cn.md\u201d to the Trash?");
    dialog()->response(Gtk::ResponseType::CANCEL);
    // Waits until the first dialog is gone; otherwise the next dialog() could find it again and
    // answer the wrong question.
    ASSERT_TRUE(pump([&] { return dialog() == nullptr; }));
    EXPECT_TRUE(fs::exists(note));

    // Moving it takes it out of the tree; Undo brings it back.
    sidebar->trashItem(note);
    ASSERT_TRUE(pump([&] { return dialog() != nullptr; }));
    dialog()->response(Gtk::ResponseType::ACCEPT);
    // Checked without pumping: the file and its tree node must both be gone by the time the
    // response has been handled.
    EXPECT_FALSE(fs::exists(note));
    EXPECT_FALSE(sidebar->nodeAt(note));
    ASSERT_TRUE(ops.undo().canUndo());
    ops.undo().undo();
    // Comparing the text, not just existence, shows that the same note came back.
    EXPECT_EQ(test::fileText(note), "# N\n");
}

// Real keys through the X server: the tree's key controller, not a call into it.
TEST_F(SidebarMenu, CtrlDeleteAndCtrlBackspaceTrashTheSelectionAndUndoRestoresIt) {
    if (!test::onXServer()) GTEST_SKIP() << "needs an X server";
    // With the question off, a key press acts at once and no dialog takes the focus from the tree.
    h.defaults.set("confirmTrash", false);
    h.defaults.set("showTagsSection", true);
    h.defaults.set("tagsSectionExpanded", true);
    // z.md is the marker file for the cases where nothing should happen; no case targets it.
    h.files.write("Root/z.md", "z");
    sidebar->setRoot(root, false);
    auto& tree = sidebar->tree();
    pump([&] { return !sidebar->tags().roots().empty(); });
    ASSERT_TRUE(pump([&] { return tree.rowWidget(0) && tree.rowWidget(0)->get_width() > 0; }));
    auto* header = tree.rowWidget(0);
    // A real click on the root's row makes the window active, which it must be before the X
    // server's key events can reach the tree.
    test::movePointerTo(GTK_WIDGET(header->gobj()), GRAPHENE_POINT_INIT(20.f, header->get_height() / 2.f));
    test::clickButton(1);
    ASSERT_TRUE(pump([&] { return window.is_active(); }));

    const auto press = [](const std::vector<KeySym>& keys) {
        Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        // Presses in the given order and releases in reverse, so modifiers are held around the
        // key: Ctrl down, Delete down, Delete up, Ctrl up. The flush sends the events now instead
        // of leaving them in Xlib's buffer.
        for (const auto key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), 1, CurrentTime);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key)
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), 0, CurrentTime);
        XFlush(display);
    };
    const auto selectAndPress = [&](std::size_t row, const std::vector<KeySym>& keys) {
        // Selection and focus are set anew each time, since trashing and restoring the previous
        // item may have moved both.
        tree.select(row);
        tree.grabFocus();
        press(keys);
    };
    // Puts back what the last key trashed, and shows it in the tree again.
    const auto undo = [&](const fs::path& item) {
        ASSERT_TRUE(ops.undo().canUndo());
        EXPECT_EQ(ops.undo().undoMenuItemTitle(), "Undo Move to Trash");
        sidebar->undoFileOperation(false);
        EXPECT_TRUE(fs::exists(item));
        EXPECT_TRUE(pump([&] { return sidebar->nodeAt(item) != nullptr; })) << item;
    };

    // row is a function because indices shift as items are trashed and restored, so it is
    // evaluated just before the keys are pressed. An empty trashed means that the keys must leave
    // every file alone.
    struct Case {
        const char* name;
        std::function<std::size_t()> row;
        std::vector<KeySym> keys;
        std::optional<fs::path> trashed;
    };
    const Case cases[] = {
        {"Ctrl+Delete on a note", [&] { return rowNamed("n.md"); }, {XK_Control_L, XK_Delete}, root / "n.md"},
        {"Ctrl+BackSpace on a folder", [&] { return rowNamed("A"); }, {XK_Control_L, XK_BackSpace}, root / "A"},
        {"keypad Ctrl+Delete", [&] { return rowNamed("p.png"); }, {XK_Control_L, XK_KP_Delete}, root / "p.png"},
        {"BackSpace alone", [&] { return rowNamed("n.md"); }, {XK_BackSpace}, std::nullopt},
        {"Delete alone", [&] { return rowNamed("n.md"); }, {XK_Delete}, std::nullopt},
        {"Ctrl+Shift+BackSpace", [&] { return rowNamed("n.md"); }, {XK_Control_L, XK_Shift_L, XK_BackSpace},
         std::nullopt},
        {"the root's row", [] { return std::size_t{0}; }, {XK_Control_L, XK_BackSpace}, std::nullopt},
        {"a tag's row", [&] { return *tree.tagsRow() + 1; }, {XK_Control_L, XK_Delete}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        selectAndPress(c.row(), c.keys);
        if (c.trashed) {
            // The keys travel through the X server, so the result has to be awaited.
            ASSERT_TRUE(pump([&] { return !fs::exists(*c.trashed); }));
            EXPECT_FALSE(sidebar->nodeAt(*c.trashed));
            undo(*c.trashed);
            continue;
        }
        // Keys are handled in order: once a later Ctrl+BackSpace has trashed z.md, this one is done.
        selectAndPress(rowNamed("z.md"), {XK_Control_L, XK_BackSpace});
        ASSERT_TRUE(pump([&] { return !fs::exists(root / "z.md"); }));
        // Checks all three items, not just the selected one, so a key that acted on the wrong row
        // is caught as well.
        for (const char* name : {"n.md", "A", "p.png"}) EXPECT_TRUE(fs::exists(root / name)) << name;
        // Restores the marker, so the next case that expects nothing can use it again.
        undo(root / "z.md");
    }
}

TEST_F(SidebarMenu, AnItemNoTrashCanTakeIsDeletedForGoodOnlyOnceTheUserAgrees) {
    // Asked even without the Trash's own question, which would promise an undo.
    h.defaults.set("confirmTrash", false);
    sidebar->setRoot(root, false);
    const auto note = root / "n.md";
    // No home Trash can be made on this file system, and it has no other.
    const auto blocker = h.files.write("blocker");
    // The path lies beneath a regular file, so no directory can ever be created there, whatever
    // the permissions.
    const test::EnvGuard data("XDG_DATA_HOME", (blocker / "share").string());
    // Taken before anything is deleted and compared at the end, to show that deleting for good
    // left the undo state as it was.
    const auto steps = ops.undo().canUndo();

    sidebar->trashItem(note);
    ASSERT_TRUE(pump([&] { return dialog() != nullptr; }));
    // The wording differs from the "Move … to the Trash?" question, which tells this dialog apart
    // from the ordinary confirmation.
    EXPECT_EQ(dialog()->property_text().get_value(), "Delete \u201cn.md\u201d immediately?");
    EXPECT_EQ(dialog()->property_secondary_text().get_value(), "Its drive has no Trash. You can\u2019t undo this action.");
    dialog()->response(Gtk::ResponseType::CANCEL);
    ASSERT_TRUE(pump([&] { return dialog() == nullptr; }));
    EXPECT_EQ(test::fileText(note), "# N\n");

    sidebar->trashItem(root / "A");
    ASSERT_TRUE(pump([&] { return dialog() != nullptr; }));
    dialog()->response(Gtk::ResponseType::ACCEPT);
    EXPECT_FALSE(fs::exists(root / "A"));
    // The file is already gone at this point, but the tree is given time to catch up.
    EXPECT_TRUE(pump([&] { return !sidebar->nodeAt(root / "A"); }));
    EXPECT_EQ(ops.undo().canUndo(), steps) << "no undo step";
}

TEST_F(SidebarMenu, OutlineMenuExpandsAndCollapsesEveryHeading) {
    sidebar->show(SidebarMode::outline, false);
    // The levels nest as A > A1 > A1a and B > B1. With everything open that makes five rows, and
    // with everything closed just A and B.
    sidebar->outlineChanged({{1, "A", 0}, {2, "A1", 10}, {3, "A1a", 20}, {1, "B", 30}, {2, "B1", 40}}, std::nullopt);
    auto& list = sidebar->outlineList();
    ASSERT_EQ(list.rowCount(), 5u);
    auto& view = list.listWidget();
    const auto items = popUp(view, [&] { sidebar->showOutlineMenu(10, 10); });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].label, "Expand All");
    EXPECT_EQ(items[1].label, "Collapse All");
    for (const auto& item : items) EXPECT_EQ(item.accel, "") << item.label;

    struct Case {
        const char* item;
        std::size_t rows;
    };
    // The repeated Collapse All checks that collapsing a closed outline changes nothing, and the
    // final Expand All leaves the list open for the check after the loop.
    const Case cases[] = {{"Collapse All", 2}, {"Expand All", 5}, {"Collapse All", 2}, {"Collapse All", 2},
                          {"Expand All", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const auto shown = popUp(view, [&] { sidebar->showOutlineMenu(10, 10); });
        const auto found = std::find_if(shown.begin(), shown.end(), [&](const MenuItem& i) { return i.label == c.item; });
        ASSERT_NE(found, shown.end());
        // Runs the action name read from the menu item itself, so a label wired to the wrong
        // action fails here.
        view.activate_action(found->action);
        EXPECT_EQ(list.rowCount(), c.rows);
    }
    // Expanding all reaches the deepest heading, not only the top level.
    const auto last = list.headingAt(2);
    // Fully open, the rows are A, A1, A1a, B, B1, so index 2 is the third-level heading. If only
    // the top level had opened, it would be B.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->text, "A1a");
}

TEST_F(SidebarMenu, ShowInFileManagerReachesTheFileManagerOnTheSessionBus) {
    // A bus of the test's own, with a fake file manager on it.
    {
        TestSessionBus bus;
        ASSERT_NE(bus.connection(), nullptr);
        // Declared after the bus and so destroyed before it, while the connection it uses still
        // exists.
        FakeFileManager manager(bus.connection());
        h.settle();
        sidebar->setRoot(root, false);
        sidebar->showContextMenu(rowNamed("p.png"), 10, 10);
        // As with pinning, the action works on the row whose menu was opened last, here p.png.
        sidebar->tree().widget().activate_action("sidebar.show");
        // The request crosses the session bus, so it arrives only while the main loop runs.
        ASSERT_TRUE(pump([&] { return !manager.shown.empty(); }));
        // The file manager is given URIs, not paths, so the expected value is built with GLib's
        // own escaping. The returned string is the caller's to free.
        gchar* uri = g_filename_to_uri((root / "p.png").c_str(), nullptr, nullptr);
        // Comparing the whole list also shows that the request was made just once.
        EXPECT_EQ(manager.shown, std::vector<std::string>{uri});
        g_free(uri);
    }
}

}  // namespace
}  // namespace tovra

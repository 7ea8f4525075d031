// SidebarMenuTest.cpp - the folder tree's context menu by row kind, the Trash's confirmation
// then Undo, and Show in File Manager reaching a fake file manager on a private session bus.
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
#include "sidebar/SidebarController.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;

namespace tovra {
namespace {

using test::SidebarHarness;
using TovraCore::FileTags;
using TovraCore::FolderTags;

// org.freedesktop.FileManager1 on the test's own bus: keeps the URIs it was asked to show.
class FakeFileManager {
public:
    explicit FakeFileManager(GDBusConnection* bus) : bus_(bus) {
        static const char* xml =
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                auto& self = *static_cast<FakeFileManager*>(data);
                GVariantIter* uris = nullptr;
                const gchar* startup = nullptr;
                g_variant_get(parameters, "(as&s)", &uris, &startup);
                const gchar* uri = nullptr;
                while (g_variant_iter_next(uris, "&s", &uri)) self.shown.emplace_back(uri);
                g_variant_iter_free(uris);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info_->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              nullptr, nullptr, nullptr, nullptr);
    }
    ~FakeFileManager() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, object_);
        g_dbus_node_info_unref(info_);
    }
    std::vector<std::string> shown;

private:
    GDBusConnection* bus_;
    GDBusNodeInfo* info_;
    guint object_ = 0;
    guint owner_ = 0;
};

class SidebarMenu : public test::SidebarWindowTest {
protected:
    void SetUp() override {
        h.defaults.set("treeFilter", "all");
        root = h.files / "Root";
        h.files.write("Root/A/a.md");
        h.files.write("Root/n.md", "# N\n");
        h.files.write("Root/p.png");
        SidebarServices services{h.defaults, h.made, h.queue, h.scheduler, *h.walkQueue, h.budget, &ops};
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

    std::size_t rowNamed(const std::string& name) {
        auto& tree = sidebar->tree();
        for (std::size_t i = 0; i < tree.rowCount(); ++i)
            if (const auto node = tree.nodeAt(i); node && node->path().filename() == name) return i;
        ADD_FAILURE() << name;
        return 0;
    }

    /// The menu a right click on `row` opens, "---" between sections; nothing when none opens.
    std::vector<std::string> menuOf(std::optional<std::size_t> row) {
        auto& view = sidebar->tree().widget();
        const auto popovers = [&] {
            std::vector<Gtk::PopoverMenu*> found;
            for (auto* child = view.get_first_child(); child; child = child->get_next_sibling())
                if (auto* popover = dynamic_cast<Gtk::PopoverMenu*>(child)) found.push_back(popover);
            return found;
        };
        const auto before = popovers().size();
        sidebar->showContextMenu(row, 10, 10);
        const auto after = popovers();
        std::vector<std::string> items;
        if (after.size() == before) return items;
        auto* popover = after.back();
        const auto menu = popover->get_menu_model();
        for (int s = 0; s < menu->get_n_items(); ++s) {
            const auto section = menu->get_item_link(s, Gio::MenuModel::Link::SECTION);
            if (!items.empty()) items.push_back("---");
            for (int i = 0; i < section->get_n_items(); ++i) {
                const auto label = section->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL,
                                                               Glib::VARIANT_TYPE_STRING);
                items.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
            }
        }
        popover->popdown();
        return items;
    }

    fs::path root;
};

TEST_F(SidebarMenu, MenuByRowKind) {
    EXPECT_TRUE(menuOf(std::nullopt).empty()) << "no root: no menu";
    h.defaults.set("showTagsSection", true);
    h.defaults.set("tagsSectionExpanded", true);
    sidebar->setRoot(root, false);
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
    EXPECT_EQ(h.defaults.stringArray("pinnedFolders"), std::vector<std::string>{root.string()});
    EXPECT_EQ(menuOf(0)[3], "Unpin Folder");

    // The Tags group's rows have none.
    const auto tags = *sidebar->tree().tagsRow();
    ASSERT_TRUE(sidebar->tree().tagAt(tags + 1));
    EXPECT_TRUE(menuOf(tags).empty());
    EXPECT_TRUE(menuOf(tags + 1).empty());
}

// The list's one click gesture and one drag source find the row under the pointer.
TEST_F(SidebarMenu, ClicksAndDragsReachTheRowUnderThePointer) {
    sidebar->setRoot(root, false);
    auto& tree = sidebar->tree();
    auto& view = tree.widget();
    ASSERT_TRUE(pump([&] { return tree.rowWidget(rowNamed("n.md")) && tree.rowWidget(rowNamed("n.md"))->get_width() > 0; }));
    Gtk::GestureClick* click = nullptr;
    Gtk::DragSource* drag = nullptr;
    const auto controllers = view.observe_controllers();
    for (guint i = 0; i < controllers->get_n_items(); ++i) {
        auto* object = static_cast<GObject*>(g_list_model_get_item(controllers->gobj(), i));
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
        content->translate_coordinates(view, dx, content->get_height() / 2.0, x, y);
        return std::pair{x, y};
    };
    const auto clickAt = [&](std::pair<double, double> at) {
        g_signal_emit_by_name(click->gobj(), "released", 1, at.first, at.second);
    };

    // The disclosure is the expander's own; a click on the name opens the folder.
    const auto rows = tree.rowCount();
    clickAt(pointIn(rowNamed("A"), -6));
    EXPECT_EQ(tree.rowCount(), rows);
    clickAt(pointIn(rowNamed("A"), 10));
    EXPECT_TRUE(tree.isExpanded(*tree.nodeAt(rowNamed("A"))));
    EXPECT_EQ(tree.rowCount(), rows + 1);

    const auto dragged = [&](std::pair<double, double> at) -> std::optional<fs::path> {
        GdkContentProvider* provider = nullptr;
        g_signal_emit_by_name(drag->gobj(), "prepare", at.first, at.second, &provider);
        if (!provider) return std::nullopt;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, GDK_TYPE_FILE_LIST);
        std::optional<fs::path> file;
        if (gdk_content_provider_get_value(provider, &value, nullptr)) {
            auto* files = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(&value)));
            if (files) file = fs::path(g_file_peek_path(G_FILE(files->data)));
            g_slist_free(files);
        }
        g_value_unset(&value);
        g_object_unref(provider);
        return file;
    };
    ASSERT_TRUE(pump([&] { return tree.rowWidget(rowNamed("a.md")) && tree.rowWidget(rowNamed("a.md"))->get_width() > 0; }));
    EXPECT_EQ(dragged(pointIn(rowNamed("a.md"), 10)), root / "A/a.md");
    EXPECT_EQ(dragged(pointIn(rowNamed("n.md"), 10)), root / "n.md");
    EXPECT_EQ(dragged(pointIn(0, 10)), std::nullopt) << "the root's row";
}

TEST_F(SidebarMenu, TrashAsksFirstThenUndoRestores) {
    h.defaults.set("confirmTrash", true);
    sidebar->setRoot(root, false);
    const auto note = root / "n.md";
    const auto dialog = [&]() -> Gtk::MessageDialog* {
        for (auto* top : Gtk::Window::list_toplevels())
            if (auto* found = dynamic_cast<Gtk::MessageDialog*>(top); found && found->get_visible()) return found;
        return nullptr;
    };

    // Cancel keeps the note.
    sidebar->trashItem(note);
    ASSERT_TRUE(pump([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->property_text().get_value(), "Move \u201cn.md\u201d to the Trash?");
    dialog()->response(Gtk::ResponseType::CANCEL);
    ASSERT_TRUE(pump([&] { return dialog() == nullptr; }));
    EXPECT_TRUE(fs::exists(note));

    // Moving it takes it out of the tree; Undo brings it back.
    sidebar->trashItem(note);
    ASSERT_TRUE(pump([&] { return dialog() != nullptr; }));
    dialog()->response(Gtk::ResponseType::ACCEPT);
    EXPECT_FALSE(fs::exists(note));
    EXPECT_FALSE(sidebar->nodeAt(note));
    ASSERT_TRUE(ops.undo().canUndo());
    ops.undo().undo();
    EXPECT_EQ(test::fileText(note), "# N\n");
}

TEST_F(SidebarMenu, ShowInFileManagerReachesTheFileManagerOnTheSessionBus) {
    // A bus of the test's own, with a fake file manager on it.
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(connection, nullptr);
    {
        FakeFileManager manager(connection);
        h.settle();
        sidebar->setRoot(root, false);
        sidebar->showContextMenu(rowNamed("p.png"), 10, 10);
        sidebar->tree().widget().activate_action("sidebar.show");
        ASSERT_TRUE(pump([&] { return !manager.shown.empty(); }));
        gchar* uri = g_filename_to_uri((root / "p.png").c_str(), nullptr, nullptr);
        EXPECT_EQ(manager.shown, std::vector<std::string>{uri});
        g_free(uri);
    }
    g_object_unref(connection);
    g_test_dbus_down(bus);
    g_object_unref(bus);
}

}  // namespace
}  // namespace tovra

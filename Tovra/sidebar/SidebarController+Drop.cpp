// SidebarController+Drop.cpp - files dropped on the folder tree, from itself or from other
// programs, land in the folder under the pointer.
#include <gtkmm.h>

#include "folders/FileNode.hpp"
#include "folders/RootFolder.hpp"
#include "platform/Guarded.hpp"
#include "shell/Localization.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarController.hpp"
#include "sidebar/SidebarDrop.hpp"
#include "ui/Alert.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Returns the local paths held by a dropped value, in the order of its list. A value of another
// type, or one holding a null list, gives an empty vector, which drop() turns down.
std::vector<fs::path> droppedFiles(const GValue* value) {
    std::vector<fs::path> files;
    if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return files;
    auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
    GSList* all = list ? gdk_file_list_get_files(list) : nullptr;
    for (GSList* at = all; at; at = at->next) {
        // Only local files can be placed; other locations are left out.
        if (char* path = g_file_get_path(G_FILE(at->data))) {
            // The path string belongs to this loop, so it is copied into the vector before it is
            // freed.
            files.emplace_back(path);
            g_free(path);
        }
    }
    // Only the list's links belong to the caller; the GFile objects stay with the GdkFileList, so
    // they must not be unreferenced here.
    g_slist_free(all);
    return files;
}

}  // namespace

void SidebarController::acceptDrops() {
    auto target = Gtk::DropTarget::create(GDK_TYPE_FILE_LIST, Gdk::DragAction::COPY | Gdk::DragAction::MOVE);
    // The handler keeps a raw pointer because a RefPtr to the target, stored in the target's own
    // signal, would be a reference cycle that keeps it alive forever.
    target->signal_drop().connect(
        [this, raw = target.get()](const Glib::ValueBase& value, double x, double y) {
            // Declared outside the guarded work so that an exception in there leaves it false and
            // the drop is reported as not taken.
            bool placed = false;
            runGuarded(
                [&] {
                    GdkDrop* current = gtk_drop_target_get_current_drop(raw->gobj());
                    // Moving needs the drag's source to offer it. Without a current drop, move is
                    // false.
                    const bool move = current && (gdk_drop_get_actions(current) & GDK_ACTION_MOVE) != 0;
                    placed = drop(droppedFiles(value.gobj()), tree_->rowAt(x, y), move);
                },
                "tree drop");
            return placed;
        },
        false);
    tree_->widget().add_controller(target);
}

// False means that nothing was taken. No row, a header row or a file without a known parent node
// all lead to the root through folderFor().
bool SidebarController::drop(const std::vector<fs::path>& items, std::optional<std::size_t> row, bool moveAllowed) {
    if (!services_.fileOps || items.empty()) return false;
    bool header = false;
    const auto node = row ? tree_->nodeAt(*row, &header) : nullptr;
    const auto folder = folderFor(node, header);
    if (!folder) return false;
    // Copy or move is settled first, since dropAllowed() judges the items by that choice.
    const bool copy = dropCopies(items, folder->path(), moveAllowed);
    if (!dropAllowed(items, folder->path(), copy)) return false;
    DropHooks hooks;
    hooks.presentError = [this, alive = alive_.watch()](const std::exception& error) {
        if (!alive.expired()) presentError(error);
    };
    // The hooks can be called after the controller is gone, hence the watch on alive_. The refresh
    // comes before selectPath(), which can find only nodes the tree already has.
    hooks.done = [this, alive = alive_.watch()](const std::optional<fs::path>& last) {
        if (alive.expired()) return;
        refreshFiles(true);
        if (last) selectPath(*last);
    };
    hooks.collision = hooks_.collision ? hooks_.collision
                                       : [this](const std::string& name, bool canReplace,
                                                std::function<void(Collision)> answer) {
                                             askCollision(name, canReplace, std::move(answer));
                                         };
    const auto& root = root_->root();
    return dropItems(*services_.fileOps, items, folder->path(), copy,
                     root ? std::optional(root->path()) : std::nullopt, std::move(hooks));
}

void SidebarController::askCollision(const std::string& name, bool canReplace,
                                     std::function<void(Collision)> answer) {
    AlertOptions alert{
        .message = Localization::format("An item named “%@” already exists in this location.", {name}),
        .detail = Localization::title(
            canReplace ? "Replace moves the existing item to the Trash. Keep Both adds a number to the new item’s name."
                       : "Keep Both adds a number to the new item’s name."),
        .defaultResponse = 1,
        .parent = dynamic_cast<Gtk::Window*>(view().get_root())};
    alert.buttons.push_back({Localization::title("Keep Both"), 1});
    if (canReplace) alert.buttons.push_back({Localization::title("Replace"), 2});
    alert.buttons.push_back({Localization::title("Stop"), 3});
    showAlert(alert, [answer = std::move(answer)](int response) {
        // Any response but 1 and 2 counts as Stop, so nothing is replaced without the Replace
        // button, which exists only if canReplace is true.
        answer(response == 1 ? Collision::keepBoth : response == 2 ? Collision::replace : Collision::stop);
    });
}

}  // namespace tovra

// SidebarController+Files.cpp - the folder tree's file commands: its context menu, new notes
// and folders, renaming in place, duplicates, the Trash, pinning and the file manager.
#include <fcntl.h>
#include <unistd.h>

#include <gtkmm.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "editor/NameField.hpp"
#include "editor/PreviewControl.hpp"
#include "editor/WindowContext.hpp"
#include "folders/FileNode.hpp"
#include "folders/FileOps.hpp"
#include "folders/FileOpsError.hpp"
#include "folders/FolderLimits.hpp"
#include "folders/Paths.hpp"
#include "folders/PinnedFolders.hpp"
#include "folders/RootFolder.hpp"
#include "folders/TreeExpansion.hpp"
#include "folders/TreeMade.hpp"
#include "platform/DesktopOpen.hpp"
#include "platform/Guarded.hpp"
#include "platform/PathNames.hpp"
#include "platform/UniqueFd.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarCells.hpp"
#include "sidebar/SidebarController.hpp"
#include "storage/NoteFiles.hpp"
#include "ui/Alert.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

bool isNote(const FileNode& node) {
    return !node.isDirectory() && isNoteName(node.path().filename().native());
}

/// Makes an empty note at the first free name; never follows a link, never replaces anything.
fs::path createNote(const fs::path& folder) {
    // Each round asks for a free name again, because a name that was free for freePath() can be
    // taken before open() runs. O_EXCL makes open() fail with EEXIST then, for a symbolic link
    // too, instead of touching what is there. Any other error ends the loop at once.
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const auto path = FileOps::freePath("Untitled.md", folder);
        if (const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644)); fd)
            return path;
        // Another program took the name meanwhile: the next free one.
        if (errno != EEXIST) throw FileOpsError::failed(Localization::title("The file couldn’t be created."), path,
                                                        std::strerror(errno));
    }
    // Reached only when every attempt lost its name to someone else.
    throw FileOpsError::exists(folder / "Untitled.md");
}

}  // namespace

// Tries the hook first, then the window's editor, and writes to the log when neither is there, so
// the message is not lost.
void SidebarController::presentError(const std::exception& error) {
    if (hooks_.presentError) {
        hooks_.presentError(error.what(), {});
        return;
    }
    if (const auto editor = editor_.lock())
        editor->presentError(error.what());
    else
        g_warning("%s", error.what());
}

// The folder a command or drop on a row works in: the folder itself, or the parent of a file.
// nodeAt() doesn't return the root, so a file directly in the root gets it from the last line, as
// do a header and a null node. The result is null when no root is open.
std::shared_ptr<FileNode> SidebarController::folderFor(const std::shared_ptr<FileNode>& node, bool header) const {
    if (node && !header) {
        if (node->isDirectory()) return node;
        if (auto parent = nodeAt(node->path().parent_path())) return parent;
    }
    return root_->root();
}

// Searches the children of the root and of its loaded descendants, so an item in a folder not
// loaded yet gives null, and so does the root's own path. Only the wanted path is standardized
// here; the comparison relies on the nodes' paths having that form already.
std::shared_ptr<FileNode> SidebarController::nodeAt(const fs::path& path) const {
    const auto& root = root_->root();
    if (!root) return nullptr;
    const auto wanted = standardized(path);
    std::vector<std::shared_ptr<FileNode>> folders{root};
    for (auto& folder : root->loadedDescendants()) folders.push_back(std::move(folder));
    for (const auto& folder : folders)
        if (folder->children())
            for (const auto& child : *folder->children())
                if (child->path() == wanted) return child;
    return nullptr;
}

std::shared_ptr<FileNode> SidebarController::selectPath(const fs::path& path) {
    if (!root_->root()) return nullptr;
    // The parent is expanded before the search, as nodeAt() sees loaded folders only and rowOf()
    // needs a row to give.
    expansion_->expandFolders({standardized(path).parent_path()});
    auto node = nodeAt(path);
    if (node)
        if (const auto row = tree_->rowOf(*node)) {
            tree_->select(*row);
            tree_->scrollTo(*row);
        }
    // The node is returned even when it has no row and so could not be selected; beginRename()
    // checks for the row again.
    return node;
}

void SidebarController::showContextMenu(std::optional<std::size_t> row, double x, double y) {
    if (!root_->root() || !services_.fileOps) return;
    // The Tags group's rows have no file commands.
    if (row && (tree_->tagsRow() == row || tree_->tagAt(*row) || tree_->taggedFileAt(*row))) return;
    bool header = false;
    const auto clicked = row ? tree_->nodeAt(*row, &header) : nullptr;
    // A header counts as no node: it gets the commands for new items, pinning and showing, applied
    // to the root, but not renaming, duplicating or trashing.
    const auto node = header ? nullptr : clicked;

    auto actions = Gio::SimpleActionGroup::create();
    // Each action runs guarded, so an exception from a command is not thrown through GTK's signal
    // code. The actions hold the node by shared pointer, which keeps it valid if the tree is
    // refreshed while the menu is open.
    const auto add = [&](const char* name, std::function<void()> work) {
        actions->add_action(name, [work = std::move(work)] { runGuarded(work, "sidebar command"); });
    };
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    if (node && isNote(*node)) {
        section->append(Localization::title("Open in New Tab"), "sidebar.open-tab");
        section->append(Localization::title("Open in New Window"), "sidebar.open-window");
        menu->append_section(section);
        section = Gio::Menu::create();
        add("open-tab", [this, node] { openInPlace(node->path(), false, true, false); });
        add("open-window", [this, node] { openInPlace(node->path(), true, false, false); });
    }
    section->append(Localization::title("New File"), "sidebar.new-file");
    section->append(Localization::title("New Folder"), "sidebar.new-folder");
    menu->append_section(section);
    add("new-file", [this, node, header] { create(folderFor(node, header), false); });
    add("new-folder", [this, node, header] { create(folderFor(node, header), true); });
    // The root is what gets pinned unless a node was clicked. The path is copied into the action,
    // so it doesn't depend on the root still being the same when the action runs.
    fs::path pinTarget = root_->root()->path();
    if (node) {
        section = Gio::Menu::create();
        section->append(Localization::title("Rename"), "sidebar.rename");
        section->append(Localization::title("Duplicate"), "sidebar.duplicate");
        auto trash = Gio::MenuItem::create(Localization::title("Move to Trash"), "sidebar.trash");
        // The tree's own key for it (see FileTree); the menu only shows it.
        trash->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create("<Control>BackSpace"));
        section->append_item(trash);
        menu->append_section(section);
        add("rename", [this, node] { beginRename(node, false); });
        add("duplicate", [this, node] { duplicate(node->path()); });
        add("trash", [this, node] { trashItem(node->path()); });
        pinTarget = node->path();
    }
    // Files can't be pinned; a click on a header or beside the rows offers the root.
    if (!node || node->isDirectory()) {
        section = Gio::Menu::create();
        const bool pinned = PinnedFolders(services_.defaults).contains(pinTarget);
        section->append(Localization::title(pinned ? "Unpin Folder" : "Pin Folder"), "sidebar.pin");
        menu->append_section(section);
        add("pin", [this, pinTarget] { PinnedFolders(services_.defaults).toggle(pinTarget); });
    }
    section = Gio::Menu::create();
    section->append(Localization::title("Show in File Manager"), "sidebar.show");
    menu->append_section(section);
    add("show", [this, target = node ? node->path() : pinTarget] {
        if (hooks_.showInFileManager)
            hooks_.showInFileManager(target);
        else
            showInFileManager(target);
    });

    auto& view = tree_->widget();
    // The group's name is the prefix in the menu's "sidebar." action names. Inserting it replaces
    // the group of the previous menu, whose actions were bound to another row.
    view.insert_action_group("sidebar", actions);
    popUpMenu(view, menu, x, y);
}

// Makes the item, refreshes the tree so that it has a node, then starts renaming it. A new note
// opens once its rename ends; in the list view it opens at once, without a rename.
void SidebarController::create(const std::shared_ptr<FileNode>& parent, bool folder) {
    if (!parent || !services_.fileOps) return;
    auto& ops = *services_.fileOps;
    fs::path made;
    try {
        if (folder) {
            made = ops.newFolder(parent->path());
        } else {
            // Notes are made by createNote() and not by FileOps, so this branch passes the gate
            // before touching the disk and registers the undo itself, once the path is known.
            ops.idleGate();
            made = createNote(parent->path());
            ops.undoByTrashing(made, Localization::title("New File"));
        }
    } catch (const std::exception& error) {
        presentError(error);
        return;
    }
    services_.made.add(made);
    refreshFiles(true);
    if (fileView_ == FileView::list && !folder) {
        openInPlace(made, false, false, false);
        return;
    }
    if (const auto node = selectPath(made)) beginRename(node, !folder);
}

// Shows a name field at the node's row; does nothing if the node has no row. With `open`,
// endRename() opens the item afterwards, whether or not the name was changed.
void SidebarController::beginRename(const std::shared_ptr<FileNode>& node, bool open) {
    const auto row = node ? tree_->rowOf(*node) : std::nullopt;
    if (!row) return;
    tree_->select(*row);
    tree_->scrollTo(*row);
    // While this is set, trashSelected() and quickLookSelected() leave the selection alone.
    // endRename() clears it.
    renaming_ = node;
    openAfterRename_ = open;
    const auto name = validUtf8(node->path().filename().string());
    // A file's base name is selected, so that typing keeps its extension; counted in characters.
    const auto base = node->isDirectory() ? name : validUtf8(node->path().stem().string());
    // For "Café.md" the stem has five bytes but four characters, and select_region() counts
    // characters, so 4 is passed and ".md" stays unselected.
    const auto baseLength = static_cast<int>(g_utf8_strlen(base.c_str(), -1));

    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(name);
    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_child(*entry);
    popover->set_has_arrow(false);
    popover->set_position(Gtk::PositionType::BOTTOM);
    auto* anchor = tree_->rowWidget(*row);
    // A row without a widget at the moment still gets its field, attached to the tree as a whole.
    popover->set_parent(anchor ? *anchor : tree_->widget());
    // Shared by all copies of finish, so that only the first end of the editing counts. It is set
    // before popdown(), because closing the popover can itself report an end.
    auto ended = std::make_shared<bool>(false);
    const auto finish = [this, ended, popover](std::optional<std::string> text) {
        if (*ended) return;
        *ended = true;
        popover->popdown();
        // Unparenting waits for the main loop: finish can be running inside a signal of the
        // popover or its entry, and removing the parent can destroy both.
        Glib::signal_idle().connect_once([popover] { popover->unparent(); });
        endRename(text);
    };
    wireNameField(*popover, *entry, finish);
    popover->popup();
    entry->grab_focus();
    entry->select_region(0, baseLength);
}

// No text means the rename was given up. The item is then still selected, and still opened if that
// was asked for.
void SidebarController::endRename(const std::optional<std::string>& text) {
    // Taken out first, so a second call finds no node and returns, and the refresh below runs with
    // no rename in progress.
    const auto node = std::move(renaming_);
    renaming_.reset();
    if (!node) return;
    const auto old = node->path();
    auto current = old;
    if (text) {
        const auto& name = *text;
        // Surrounding white space is the field's, not the name's.
        const auto first = name.find_first_not_of(" \t\r\n");
        // For " Plan.md " the first kept index is 1 and the last 7, so 7 - 1 + 1 = 7 characters
        // remain. A name of white space alone becomes empty, which commitRename() refuses with a
        // message.
        const auto trimmed = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1);
        if (trimmed != old.filename().string()) {
            try {
                // If this throws, `current` stays the old path, and the steps below select the
                // item under the name it still has.
                current = commitRename(old, trimmed);
            } catch (const std::exception& error) {
                presentError(error);
            }
            if (services_.made.contains(old)) services_.made.renamed(old, current);
        }
    }
    // Refreshes for a changed path, or when refreshAfterRename_ asks for it even though the name
    // stayed. The refresh has to precede selectPath(), which looks for the new path among the
    // tree's nodes.
    if (refreshAfterRename_ || current != old) {
        refreshAfterRename_ = false;
        refreshFiles(true);
    }
    selectPath(current);
    tree_->grabFocus();
    // The flag is cleared as it is read, so it can't carry over to a later rename.
    if (!std::exchange(openAfterRename_, false)) return;
    // The note opens once the links of its rename have followed: that update goes through the
    // page of every open note, and opening this one in place of the window's note would take
    // that note's page away from under it.
    const auto open = [this, current, alive = alive_.watch(), asked = opening_] {
        // A note opened meanwhile stays in front.
        if (!alive.expired() && opening_ == asked) openInPlace(current, false, false, false);
    };
    if (services_.fileOps)
        services_.fileOps->whenLinksIdle(open);
    else
        open();
}

// Moves the item to a new name in the same folder and returns the path it ended up at. The name is
// checked before the disk is touched. A slash matters most: joining a path with an absolute one
// drops the left side, so "/tmp/a" would leave the folder altogether.
fs::path SidebarController::commitRename(const fs::path& item, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find(':') != std::string::npos || name == "." ||
        name == "..")
        throw FileOpsError::failed(Localization::format("“%@” can’t be used as a name.", {validUtf8(name)}), item,
                                   Localization::title("Names can’t be empty, “.” or “..”, or hold “/” or “:”."));
    // Without file operations the old path comes back, which endRename() reads as no change.
    if (!services_.fileOps) return item;
    const auto& root = root_->root();
    return services_.fileOps->move(item, item.parent_path() / name, "Rename", true,
                                   root ? std::optional(root->path()) : std::nullopt);
}

namespace {

/// A question on `window`: Cancel or `accept`; `accepted` runs only for `accept`.
void ask(Gtk::Window& window, const std::string& message, const std::string& detail, const std::string& accept,
         bool destructive, std::function<void()> accepted) {
    showAlert({.message = message,
               .detail = detail,
               .buttons = {{Localization::title("Cancel"), Gtk::ResponseType::CANCEL},
                           {accept, Gtk::ResponseType::ACCEPT, destructive}},
               // What cannot be undone is never the default.
               .defaultResponse = destructive ? Gtk::ResponseType::CANCEL : Gtk::ResponseType::ACCEPT,
               .kind = AlertKind::question,
               .parent = &window},
              [accepted = std::move(accepted)](int response) {
                  if (response == Gtk::ResponseType::ACCEPT) accepted();
              });
}

}  // namespace

// Moves the item to the Trash after a question, unless the setting turns the question off or there
// is no window to ask in. An item that can't be trashed goes to askDeleteForGood() instead.
void SidebarController::trashItem(const fs::path& item) {
    if (!services_.fileOps) return;
    // Asked before the usual question, which promises an undo that such an item cannot have.
    if (!services_.fileOps->canTrash(item)) {
        askDeleteForGood(item);
        return;
    }
    // Holds the path by value, since it also runs from the dialog's answer, after this method has
    // returned. FileOpsError is caught ahead of std::exception, its base, which would otherwise
    // take the noTrash case too.
    const auto trash = [this, item] {
        try {
            services_.fileOps->trash(item, "Move to Trash");
        } catch (const FileOpsError& error) {
            // The Trash went away since it was found.
            if (error.kind() == FileOpsError::Case::noTrash)
                askDeleteForGood(item);
            else
                presentError(error);
            return;
        } catch (const std::exception& error) {
            presentError(error);
            return;
        }
        // Reached only after success, as both handlers return.
        refreshFiles(true);
    };
    auto* window = dynamic_cast<Gtk::Window*>(view().get_root());
    if (!services_.defaults.get(keys::confirmTrash) || !window) {
        trash();
        return;
    }
    ask(*window, Localization::format("Move “%@” to the Trash?", {displayBaseName(item)}),
        Localization::title("Restore it with Edit ▸ Undo."), Localization::title("Move to Trash"), false,
        [trash, alive = alive_.watch()] {
            if (!alive.expired()) trash();
        });
}

// The question names no undo and is marked destructive, which makes Cancel the default. Unlike
// trashItem(), a missing window ends in an error here, not in going ahead.
void SidebarController::askDeleteForGood(const fs::path& item) {
    auto* window = dynamic_cast<Gtk::Window*>(view().get_root());
    // Nothing is deleted for good without the user's word.
    if (!window) {
        presentError(FileOpsError::noTrash(item));
        return;
    }
    ask(*window, Localization::format("Delete “%@” immediately?", {displayBaseName(item)}),
        Localization::title("Its drive has no Trash. You can’t undo this action."), Localization::title("Delete"),
        true, [this, item, alive = alive_.watch()] {
            // The answer comes later, so both the controller and its file operations are checked
            // again before anything is deleted.
            if (alive.expired() || !services_.fileOps) return;
            try {
                services_.fileOps->deleteForGood(item);
            } catch (const std::exception& error) {
                presentError(error);
                return;
            }
            refreshFiles(true);
        });
}

void SidebarController::trashSelected() {
    // The name being edited keeps its row.
    if (renaming_) return;
    if (const auto node = tree_->selectedNode()) trashItem(node->path());
}

// Works as a toggle: an open panel is closed whatever is selected, otherwise the selected file is
// shown. False tells the caller that nothing was done, as with no editor, a rename in progress, or
// a folder or nothing selected.
bool SidebarController::quickLookSelected() {
    const auto editor = editor_.lock();
    if (!editor || renaming_) return false;
    auto& preview = *editor->find<PreviewControl>();
    if (preview.panelVisible()) {
        preview.closePanel();
        return true;
    }
    const auto node = tree_->selectedNode();
    if (!node || node->isDirectory()) return false;
    preview.askPreview();
    preview.quickLook(node->path());
    return true;
}

// On failure the error is shown and the selection stays. On success the tree is refreshed first,
// so that the copy has a node to select.
void SidebarController::duplicate(const fs::path& item) {
    if (!services_.fileOps) return;
    fs::path copy;
    try {
        copy = services_.fileOps->duplicate(item);
    } catch (const std::exception& error) {
        presentError(error);
        return;
    }
    refreshFiles(true);
    selectPath(copy);
}

}  // namespace tovra

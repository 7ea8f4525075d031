// SidebarPort.hpp - what an editor window asks of its sidebar: the widgets of the two side
// columns and the sidebar's mode, root folder and file view. The sidebar feature offers one per
// window (WindowContext::find); it hears the page's outline and caret on its own (PageOutline)
// and sends the notes list's title to the columns. A window without one keeps its side columns
// empty.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "settings/ViewModes.hpp"

namespace Gtk {
class Widget;
}

namespace tovra {

class WindowColumns;
class WindowContext;

/// Main thread only.
class SidebarPort {
public:
    virtual ~SidebarPort() = default;

    /// Called once the window's split is built: the window, held weakly, and its columns,
    /// which live as long as the window.
    virtual void setEditor(const std::weak_ptr<WindowContext>& editor, WindowColumns& columns) = 0;

    // Columns.

    /// The sidebar column's content.
    virtual Gtk::Widget& view() = 0;
    /// The notes-list column's content.
    virtual Gtk::Widget& listView() = 0;

    // Mode and root.

    virtual SidebarMode mode() const = 0;
    /// Files turns search while the folder search has a query; `persist` stores "sidebarMode".
    virtual void show(SidebarMode mode, bool persist) = 0;
    virtual const std::optional<std::filesystem::path>& root() const = 0;
    virtual bool explicitRoot() const = 0;
    virtual void setExplicitRoot(bool chosen) = 0;
    virtual void setRoot(const std::optional<std::filesystem::path>& folder, bool reselect) = 0;
    /// Follows a root folder that moved.
    virtual void refreshRoot() = 0;

    // File view.

    virtual FileView fileView() const = 0;
    virtual void setFileView(FileView view) = 0;
    virtual bool notesListVisible() const = 0;
    virtual void setNotesListVisible(bool visible) = 0;

    // Content.

    /// The window's document or its file changed.
    virtual void documentChanged() = 0;
    /// Lists the root folder in the notes list ("list" view), or empties it.
    virtual void listRoot() = 0;
    /// Empties the notes list.
    virtual void clearList() = 0;
    /// Re-lists a stale notes list that has a source.
    virtual void reloadListIfStale(bool followMove) = 0;
    virtual void reloadTree() = 0;
    virtual void restoreTreeState() = 0;
    virtual void revealDocument(bool expand) = 0;
    virtual void revealTags() = 0;
    virtual void refreshTagsIfStale(bool soon) = 0;

    // Folder search.

    virtual bool searchQueryEmpty() const = 0;
    /// Clears the query; the sidebar leaves its search results.
    virtual void clearSearch() = 0;
    /// Runs a search again whose files changed while it was out of sight, once it shows.
    virtual void refreshSearch() {}

    // Focus.

    /// The keyboard focus is in the sidebar, its filter field or its search field.
    virtual bool hasFocus() const = 0;
    /// The focus is in the current file list (the notes list's rows or the folder tree).
    virtual bool fileListHasFocus() const = 0;
    virtual bool listHasFocus() const = 0;
    virtual void focusFileList() = 0;
    /// Focuses the folder search field with its whole text selected.
    virtual void focusSearchField() = 0;

    // Restoration: the root's bookmark and identity, kept with the window (added for the
    // window's restorable state; a sidebar without them restores the root by its path).
    virtual std::optional<std::string> rootBookmark() const { return std::nullopt; }
    virtual void setRootBookmark(const std::optional<std::string>& bookmark) { (void)bookmark; }
    virtual std::optional<std::string> rootIdentity() const { return std::nullopt; }
    virtual void setRootIdentity(const std::optional<std::string>& identity) { (void)identity; }

    // File-operation undo, which the window's Undo and Redo reach while the file list has the
    // keyboard (added for the window's commands; a sidebar without it leaves them to the page).
    struct FileUndo {
        bool canUndo = false, canRedo = false;
        std::string undoTitle, redoTitle;  // "Undo Rename", or "Undo" for a step without a name
    };
    /// An item's name is being edited in place.
    virtual bool isRenaming() const { return false; }
    /// The file operations' undo state while the file list has the keyboard; nothing otherwise.
    virtual std::optional<FileUndo> fileUndo() const { return std::nullopt; }
    virtual void undoFileOperation(bool redo) { (void)redo; }
    /// The folder chosen as the root, also while it is unavailable (added for the note commands,
    /// which put a quick note into the chosen project's inbox).
    virtual std::optional<std::filesystem::path> selectedFolder() const { return root(); }
    /// Shows the sidebar's Tags group and selects `tag` there (added for tag links; a sidebar
    /// without tags ignores it).
    virtual void showTag(const std::string& tag) { (void)tag; }
    /// Shows the sidebar searching its folder for `text` as written, every option off (added for
    /// tag links while there is no root folder; a sidebar without a folder search ignores it).
    virtual void searchFolder(const std::string& text) { (void)text; }
};

}  // namespace tovra

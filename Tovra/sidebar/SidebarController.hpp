// SidebarController.hpp - the left column of an editor window: the root folder's tree, the
// document's outline and the folder search's place, one at a time, with an empty-state panel
// over an empty list.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/PageSync.hpp"
#include "editor/SidebarPort.hpp"
#include "platform/AliveToken.hpp"
#include "platform/Scheduler.hpp"
#include "sidebar/SidebarLimits.hpp"
#include "sidebar/SidebarDrop.hpp"
#include "sidebar/SidebarModes.hpp"
#include "sidebar/SidebarNotes.hpp"
#include "sidebar/SidebarTags.hpp"

namespace tovra {

class Defaults;
class DocumentOutline;
class FileNode;
class FileOps;
class FileTree;
class MainQueue;
class OutlineList;
class RootFolder;
class Scheduler;
class SerialQueue;
class TreeExpansion;
class TreeMade;
class WatchBudget;

/// What every sidebar of the application shares.
struct SidebarServices {
    Defaults& defaults;
    TreeMade& made;
    const MainQueue& mainQueue;
    Scheduler& scheduler;
    SerialQueue& walkQueue;
    WatchBudget& watchBudget;
    /// The file commands' changes with their undo; none: the tree offers no file commands.
    FileOps* fileOps = nullptr;
    /// The core's folder-tags call behind the Tags group; none: the core's own.
    TagList::FolderTagsCall folderTags = {};
    Clock::Duration backlinksDelay = kBacklinksDelay;
    Clock::Duration relistSlice = kRelistSlice;
};

/// One request to open a note from the sidebar, carried to its completion.
struct OpenRequest {
    std::filesystem::path file;
    bool newWindow = false;
    bool newTab = false;
    /// Keep the keyboard focus in the file list.
    bool listFocus = false;
    /// Still the sidebar's latest request: false once the sidebar is gone or a later one began.
    std::function<bool()> current;
    // What a new window takes over from this sidebar.
    std::optional<std::filesystem::path> root;
    bool explicitRoot = false;
    /// The window's file column was shown.
    bool visible = false;
    /// The expanded folders, parents first.
    std::vector<std::filesystem::path> open;
};

/// Where the sidebar's requests go beyond its window; each may be left empty.
struct SidebarHooks {
    /// Opens a note in place of the window's document, or in a tab or window of its own.
    std::function<void(const OpenRequest&)> openInPlace;
    /// Opens any other file with the desktop's application for its type; none: GIO's default.
    std::function<void(const std::filesystem::path&)> openOther;
    /// Shows an error; none: in the window's own error dialog.
    std::function<void(const std::string& message, const std::string& detail)> presentError;
    /// Asks what to do with a dropped item's taken name; none: a dialog on the window.
    std::function<void(const std::string& name, bool canReplace, std::function<void(Collision)> answer)> collision;
    /// Shows the item in the file manager; none: over D-Bus, else its folder is opened.
    std::function<void(const std::filesystem::path&)> showInFileManager;
    /// The empty state's "Open Folder…" button.
    std::function<void()> openFolder;
    /// Whether the application is active (the tag index is built only then); none: it is.
    std::function<bool()> applicationActive;
    /// Brings the window's backlinks up to date; none: the window shows none.
    std::function<void()> refreshBacklinks;
    /// The notes-list column and the folder search's views; none: both stay empty.
    MakeSidebarNotes makeNotes;
    /// The sidebar took another root folder, or lost its root.
    std::function<void()> rootChanged;
};

/// Main thread only.
class SidebarController final : public SidebarPort {
public:
    SidebarController(SidebarServices services, SidebarHooks hooks);
    ~SidebarController() override;
    SidebarController(const SidebarController&) = delete;
    SidebarController& operator=(const SidebarController&) = delete;

    void setEditor(const std::weak_ptr<WindowContext>& editor, WindowColumns& columns) override;
    Gtk::Widget& view() override;
    Gtk::Widget& listView() override;

    SidebarMode mode() const override { return mode_; }
    void show(SidebarMode mode, bool persist) override;
    const std::optional<std::filesystem::path>& root() const override;
    bool explicitRoot() const override;
    void setExplicitRoot(bool chosen) override;
    void setRoot(const std::optional<std::filesystem::path>& folder, bool reselect) override;
    void refreshRoot() override;

    FileView fileView() const override { return fileView_; }
    void setFileView(FileView view) override;
    bool notesListVisible() const override { return notesListVisible_; }
    void setNotesListVisible(bool visible) override;

    void documentChanged() override;
    void listRoot() override;
    void clearList() override;
    void reloadListIfStale(bool followMove) override;
    void reloadTree() override;
    void restoreTreeState() override;
    void revealDocument(bool expand) override;
    void revealTags() override;
    void refreshTagsIfStale(bool soon) override;
    /// The caret's section, at this UTF-16 offset, as the page reports it.
    void markSection(std::uint64_t at, bool force, bool scroll);
    /// The document's headings changed; `starts` are their sorted offsets when known.
    void outlineChanged(const std::vector<OutlineHeading>& headings,
                        const std::optional<std::vector<std::uint64_t>>& starts);

    bool searchQueryEmpty() const override;
    void clearSearch() override;
    void refreshSearch() override;

    bool hasFocus() const override;
    bool fileListHasFocus() const override;
    bool listHasFocus() const override;
    void focusFileList() override;
    void focusSearchField() override;

    /// Brings everything that shows the folder's contents up to date, keeping the tree's
    /// expanded rows and selection. The tree's folders are listed again off the main thread.
    void filesChanged();
    /// The tree's folders are being listed again.
    bool relisting() const noexcept { return relist_ != nullptr; }
    /// Opens `file` from this sidebar: in place of the window's document unless a new window
    /// or tab is asked for; a later request supersedes an earlier one still on its way.
    void openInPlace(const std::filesystem::path& file, bool newWindow, bool newTab, bool keepFocus);
    /// Acts on a row of the folder tree as a click or Return does; `command` when Ctrl is held.
    void activate(std::size_t row, bool command);
    /// A window opened from another sidebar takes over its root, expanded folders and mode, and
    /// shows its sidebar exactly when the other window showed its file column.
    void inherit(const OpenRequest& request);
    /// The window's file column is shown: the notes list in the "list" file view, else the
    /// sidebar column.
    bool fileColumnShown() const;
    /// Acts on a row of the outline, as a click or Return does: the page reveals the heading and
    /// takes the keyboard, once it is attached.
    void activateHeading(std::size_t row);
    /// The outline's context menu, pointing at `x`, `y` of its list.
    void showOutlineMenu(double x, double y);

    // File commands (SidebarController+Files.cpp).

    /// The context menu of a row (none: of empty space) at `x`, `y` of the tree.
    void showContextMenu(std::optional<std::size_t> row, double x, double y);
    /// A new note ("Untitled.md" or its first free variant) or folder in `parent`, then renamed
    /// in place (a note is opened once the rename ends).
    void create(const std::shared_ptr<FileNode>& parent, bool folder);
    /// Edits the row's name in place, the base name of a file selected.
    void beginRename(const std::shared_ptr<FileNode>& node, bool open);
    /// Ends the rename in place: the new name (nothing: cancelled with Escape).
    void endRename(const std::optional<std::string>& name);
    /// Renames `item` to `name` (refused: empty, "/", ":", "." or ".."); where it is now.
    std::filesystem::path commitRename(const std::filesystem::path& item, const std::string& name);
    /// Moves the item to the Trash, asking first when `confirmTrash` is set. An item that no
    /// Trash can take is deleted for good, but only once the user agrees.
    void trashItem(const std::filesystem::path& item);
    /// Ctrl+Delete and Ctrl+BackSpace in the tree: the selected file or folder goes to the Trash.
    void trashSelected();
    /// Space in the tree: closes the preview panel when it shows, else previews the selected
    /// file (not a folder); false when neither happened.
    bool quickLookSelected();
    void duplicate(const std::filesystem::path& item);
    /// The folder a command on the row acts in: a folder itself, a file's folder, else the root.
    std::shared_ptr<FileNode> folderFor(const std::shared_ptr<FileNode>& node, bool header) const;
    /// The listed node of `path`, if any (never the root).
    std::shared_ptr<FileNode> nodeAt(const std::filesystem::path& path) const;
    /// Reveals and selects the item's row.
    std::shared_ptr<FileNode> selectPath(const std::filesystem::path& path);
    /// The node whose name is being edited in place.
    const std::shared_ptr<FileNode>& renaming() const { return renaming_; }

    // Drag and drop (SidebarController+Drop.cpp).

    /// Drops `items` on the row (none: empty space); false when nothing will be placed.
    bool drop(const std::vector<std::filesystem::path>& items, std::optional<std::size_t> row, bool moveAllowed);

    /// The settings that change what the tree lists changed: folders are listed again.
    void folderTreeChanged();
    /// The sort order of the files or the notes changed: the tree is listed again at once.
    void sortChanged();
    /// A notes list of a folder lists it again with or without its subfolders; one of a tag
    /// stays as it is.
    void notesListSubfoldersChanged(bool subfolders);

    // The window's Undo and Redo.

    bool isRenaming() const override { return renaming_ != nullptr; }
    std::optional<FileUndo> fileUndo() const override;
    void undoFileOperation(bool redo) override;

    /// The parts, for tests.
    FileTree& tree() { return *tree_; }
    OutlineList& outlineList() { return *outlineList_; }
    DocumentOutline& outline() { return *outline_; }
    /// The empty state shown now; nothing while the panel is hidden.
    const std::optional<EmptyState>& emptyState() const { return empty_; }

    // The Tags group (SidebarTags).

    /// Reveals and selects a tag; one the index does not hold yet is selected once it does.
    void selectTag(const std::string& tag) { tags_->selectTag(tag); }
    void showTag(const std::string& tag) override;
    void searchFolder(const std::string& text) override;
    /// The tag waiting for the index.
    const std::optional<std::string>& wantedTag() const { return tags_->wantedTag(); }
    TagList& tags() { return tags_->index(); }
    // The notes list and the folder search (SidebarController+Notes.cpp).

    std::optional<std::filesystem::path> selectedFolder() const override;
    std::optional<std::string> rootBookmark() const override;
    void setRootBookmark(const std::optional<std::string>& bookmark) override;
    std::optional<std::string> rootIdentity() const override;
    void setRootIdentity(const std::optional<std::string>& identity) override;
    /// Chooses `folder` explicitly with the bookmark and identity taken in another window, and
    /// finds it again.
    void restoreRoot(const std::filesystem::path& folder, const std::optional<std::string>& bookmark,
                     const std::optional<std::string>& identity);

    /// The notes views; null when the sidebar was made without them.
    SidebarNotes* notes() noexcept { return notes_.get(); }
    /// The folder search's query text changed: search mode while it holds one, else files.
    void searchChanged();

private:
    struct Widgets;

    void build();
    void acceptDrops();
    void askCollision(const std::string& name, bool canReplace, std::function<void(Collision)> answer);
    void updateEmpty();
    /// Asks before `item`, which no Trash can take, is deleted for good.
    void askDeleteForGood(const std::filesystem::path& item);
    void presentError(const std::exception& error);
    std::optional<std::filesystem::path> documentPath() const;

    SidebarServices services_;
    SidebarHooks hooks_;
    std::weak_ptr<WindowContext> editor_;
    // The window's columns, valid while editor_ is.
    WindowColumns* columns_ = nullptr;
    SidebarMode mode_;
    FileView fileView_;
    bool notesListVisible_;
    std::optional<std::filesystem::path> rootPath_;
    std::vector<OutlineHeading> headings_;
    bool hasHeadings_ = false;
    std::optional<EmptyState> empty_;
    std::unique_ptr<FileTree> tree_;
    std::unique_ptr<OutlineList> outlineList_;
    std::unique_ptr<RootFolder> root_;
    std::unique_ptr<TreeExpansion> expansion_;
    std::unique_ptr<DocumentOutline> outline_;
    std::unique_ptr<Widgets> widgets_;
    // The latest open request; earlier ones that are still on their way are abandoned.
    std::uint64_t opening_ = 0;
    // Renaming in place.
    std::shared_ptr<FileNode> renaming_;
    bool openAfterRename_ = false;
    bool refreshAfterRename_ = false;
    AliveToken alive_;

    // Listing the tree's folders again (SidebarController+Relist.cpp): off the main thread and
    // taken in a slice at a time, or at once after the sidebar's own file commands.
    struct Relist;
    void refreshFiles(bool now);
    void relistNow();
    void relistLater();
    void takeRelisted(const std::shared_ptr<Relist>& relist);
    void relistEnded(const std::shared_ptr<FileNode>& selected);
    std::shared_ptr<Relist> relist_;

    // The Tags group, and the backlinks' delayed refresh that file changes share.
    void buildTags();
    void scheduleBacklinks();
    std::unique_ptr<SidebarTags> tags_;
    ScopedTimer backlinks_;

    // The notes views (SidebarController+Notes.cpp), placed in the column and the list pane.
    void makeNotes();
    void dropNotes();
    void showNotes(const SidebarVisibility& shown, bool focused);
    std::optional<NoteList::Source> folderSource(const std::filesystem::path& folder) const;
    /// The notes list is what the file list is now: the list view, with its column on screen.
    bool listShown() const;
    /// The search and the notes list follow a change of files.
    void listFilesChanged();
    /// What depends on the root besides the tree follows a new root.
    void rootApplied();
    void watchWhenDrawn();
    /// The page's wiki links are looked up afresh.
    void wikiChanged();
    std::unique_ptr<SidebarNotes> notes_;
};

}  // namespace tovra

// RootFolder.hpp - the sidebar's root folder: chosen explicitly or following the window's
// document, remembered by bookmark and identity, followed when it is renamed, shown as
// unavailable while it is gone, and watched for changes. Also reveals the document in the tree.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Clock.hpp"
#include "folders/FolderLimits.hpp"
#include "folders/TreeContext.hpp"

namespace tovra {

class Defaults;
class FileNode;
class FolderWatcher;
class MainQueue;
class Scheduler;
class SerialQueue;
class TreeMade;
class TreePort;
class WatchBudget;
struct WatchBatch;

struct RootServices {
    const Defaults& defaults;
    const TreeMade& made;
    const MainQueue& mainQueue;
    Scheduler& scheduler;
    SerialQueue& walkQueue;
    WatchBudget& watchBudget;
    Clock::Duration eventLatency = kFolderEventLatency;
};

/// What the root asks of the window around it; each may be left empty.
struct RootHooks {
    /// The file of the window's document; nothing without a document, for an untitled one, and
    /// while the window is between two documents.
    std::function<std::optional<std::filesystem::path>()> documentPath;
    /// The sidebar shows the notes list next to it: the tree then lists folders only.
    std::function<bool()> listView;
    /// The root node was replaced (or dropped): reload the tree view, restore its expansion and
    /// show the empty state that fits.
    std::function<void()> treeReloaded;
    /// Then, with the new root watched: list it in the notes list, fit the list column, run the
    /// folder search again, rebuild tags, wiki names and backlinks.
    std::function<void()> rootApplied;
    /// Files changed below the root (after the watch's batch was taken in).
    std::function<void()> filesChanged;
    /// The window's saved state must be written again: its folder moved.
    std::function<void()> invalidateRestorableState;
    /// Select the document in the notes list (nothing: no document).
    std::function<void(const std::optional<std::filesystem::path>&)> revealInNotes;
    /// Whether the watch of the new root's subfolders waits for watchBelow(): the walk would
    /// compete with drawing the first rows. Without the hook it starts at once.
    std::function<bool()> holdWatchWalk;
};

/// One window's root folder. Main thread only.
class RootFolder {
public:
    RootFolder(RootServices services, TreePort& port, RootHooks hooks);
    ~RootFolder();
    RootFolder(const RootFolder&) = delete;
    RootFolder& operator=(const RootFolder&) = delete;

    /// Chooses `folder` (or none). The same folder again changes nothing unless `reselect`,
    /// which takes its bookmark and identity anew; the tree is rebuilt only for another folder.
    /// A folder that is not available stays chosen but shows no tree.
    void setRoot(const std::optional<std::filesystem::path>& folder, bool reselect);
    /// Finds the chosen folder again: through its bookmark, followed when it was renamed, and
    /// only while its identity is unchanged; otherwise it shows as unavailable.
    void refreshRoot();
    /// A restored window: chooses the saved folder explicitly with its saved bookmark and
    /// identity, so that a folder renamed meanwhile is followed.
    void restore(const std::filesystem::path& folder, std::optional<std::string> bookmark,
                 std::optional<std::string> identity);
    /// The window's document changed or moved: reveal it, or (unless the root was chosen
    /// explicitly) follow it to its folder.
    void documentChanged();
    /// Starts the held watch of the root's subfolders.
    void watchBelow();
    /// Selects the document in the notes list and in the tree, listing (and with `expand`, or
    /// after a reveal that found nothing, expanding) the folders on its way.
    void revealDocument(bool expand);

    bool explicitRoot() const noexcept { return explicitRoot_; }
    void setExplicitRoot(bool value) noexcept { explicitRoot_ = value; }
    const std::optional<std::filesystem::path>& selectedFolder() const noexcept { return selected_; }
    const std::optional<std::string>& rootBookmark() const noexcept { return bookmark_; }
    const std::optional<std::string>& rootIdentity() const noexcept { return identity_; }
    /// Taken over from a saved window or another window; `refreshRoot()` then finds the folder
    /// through them.
    void setRootBookmark(std::optional<std::string> bookmark) { bookmark_ = std::move(bookmark); }
    void setRootIdentity(std::optional<std::string> identity) { identity_ = std::move(identity); }
    /// The tree's root node; none while no folder is chosen or the chosen one is unavailable.
    const std::shared_ptr<FileNode>& root() const noexcept { return root_; }
    const FolderWatcher* watcher() const noexcept { return watcher_.get(); }
    bool revealPending() const noexcept { return revealPending_; }
    /// What listing a folder of this tree needs; listings tell the watch.
    TreeContext treeContext();

private:
    void applyRoot(const std::optional<std::filesystem::path>& folder);
    void changed(const WatchBatch& batch);
    std::optional<std::filesystem::path> documentPath() const;

    RootServices services_;
    TreePort& port_;
    RootHooks hooks_;
    std::optional<std::filesystem::path> selected_;
    bool explicitRoot_ = false;
    std::optional<std::string> bookmark_;
    std::optional<std::string> identity_;
    std::shared_ptr<FileNode> root_;
    std::unique_ptr<FolderWatcher> watcher_;
    bool revealPending_ = false;
};

}  // namespace tovra

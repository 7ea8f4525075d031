// TreeExpansion.hpp - which folders of a root the user left expanded, and whether the root row
// and the Tags group were open: saved in the preferences after every change and applied again
// when a root is set.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovra {

class Defaults;
class RootFolder;
class TreePort;

struct ExpansionHooks {
    /// The sidebar shows the notes list next to it (the tree lists folders only).
    std::function<bool()> listView;
    /// The Tags group was opened: its index is rebuilt when stale.
    std::function<void()> refreshTags;
};

/// Per window. `treeExpanded` maps a root's path to the paths of its expanded folders relative
/// to it; "" first says that the root row was collapsed. Main thread only.
class TreeExpansion {
public:
    /// The rows whose expansion is told to itemExpanded and itemCollapsed.
    enum class Item { rootHeader, tags, folder };

    TreeExpansion(Defaults& defaults, RootFolder& root, TreePort& port, ExpansionHooks hooks);

    /// The state saved for the current root; nothing without a root, without a saved state for
    /// it, or when `treeExpanded` is not an object of string arrays.
    std::optional<std::vector<std::string>> savedTree() const;
    /// Saves the current root's state, unless the sidebar itself is restoring rows.
    void saveTreeState();
    /// Applies the current root's saved state to the view.
    void restoreTreeState();
    /// Expands each folder (parents first) or, when it is gone, its deepest existing ancestor,
    /// listing folders on the way; then reveals the document.
    void expandFolders(std::vector<std::filesystem::path> folders);
    /// A row was expanded or collapsed; `inFileTree` when it is a row of the folder tree.
    void itemExpanded(Item item, bool inFileTree);
    void itemCollapsed(Item item, bool inFileTree);

    bool restoringTree() const noexcept { return restoring_; }
    /// Set while the sidebar itself changes rows (a reload), so that nothing is saved meanwhile.
    void setRestoringTree(bool on) noexcept { restoring_ = on; }
    /// This window's last choice for the Tags group; nothing until it made one.
    std::optional<bool> tagsOpen() const noexcept { return tagsOpen_; }

private:
    std::vector<std::filesystem::path> savedFolders() const;

    Defaults& defaults_;
    RootFolder& root_;
    TreePort& port_;
    ExpansionHooks hooks_;
    bool restoring_ = false;
    std::optional<bool> tagsOpen_;
};

}  // namespace tovra

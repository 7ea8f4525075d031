// PinnedFolders.hpp - the folders the user pinned, shared by all windows, kept in the
// preferences in the order they were pinned.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tovra {

class Defaults;

/// Over `pinnedFolders`: standardized paths, oldest first; folders that no longer exist stay.
class PinnedFolders {
public:
    /// One entry of the "Pinned Folders" menu.
    struct MenuItem {
        std::filesystem::path folder;
        std::string title;    // the folder's name as the user reads it
        std::string toolTip;  // its path, the home folder written "~"
    };

    explicit PinnedFolders(Defaults& defaults) : defaults_(defaults) {}

    std::vector<std::filesystem::path> all() const;
    bool contains(const std::filesystem::path& folder) const;
    /// Pins the folder at the end, or unpins every entry of it; all entries are then stored
    /// standardized.
    void toggle(const std::filesystem::path& folder);
    /// The menu's entries: the pinned folders that exist now, in order (none: the menu says
    /// "No Pinned Folders").
    std::vector<MenuItem> menuItems() const;

private:
    void store(const std::vector<std::filesystem::path>& folders);

    Defaults& defaults_;
};

}  // namespace tovra

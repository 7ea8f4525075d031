// TreeContext.hpp - what listing a folder of the tree reads: the file-list settings and the
// items made from the sidebar.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "settings/Choices.hpp"

namespace tovra {

class Defaults;
class TreeMade;

/// The file-list settings as one listing reads them.
struct TreeSettings {
    using Sort = SortOrder;

    bool showHidden = false;                     // `showHiddenFiles`
    Sort sort = Sort::name;                      // `fileSort`
    TreeFilter filter = TreeFilter::supported;   // `treeFilter`
    std::string patterns;                        // `treeFilterPatterns`

    static TreeSettings read(const Defaults& defaults);
};

struct TreeContext {
    const Defaults& defaults;
    const TreeMade& made;
    /// Told of every folder a node has just listed; the watch of a large tree follows them.
    std::function<void(const std::filesystem::path&)> listed = {};
};

/// Whether the tree lists the file (or link, or other non-folder item) at `path`: always for
/// an item made from the sidebar, otherwise as the tree filter admits its name.
bool treeShows(const std::filesystem::path& path, const TreeSettings& settings, const TreeMade& made);

}  // namespace tovra

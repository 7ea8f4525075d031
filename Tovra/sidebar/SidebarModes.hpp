// SidebarModes.hpp - the sidebar's three modes: which lists and fields each mode shows, and which
// empty-state panel covers an empty list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/SidebarPort.hpp"

namespace tovra {

/// A request for files while the folder search holds a query shows its results instead.
SidebarMode effectiveSidebarMode(SidebarMode wanted, bool queryEmpty);

/// What a mode shows. Search with an empty query shows the tree under the search field.
struct SidebarVisibility {
    bool tree = false;
    bool outline = false;
    bool results = false;
    bool filterField = false;
    bool searchField = false;
    bool operator==(const SidebarVisibility&) const = default;
};
SidebarVisibility sidebarVisibility(SidebarMode mode, bool queryEmpty);

/// What the sidebar knows when it picks its empty state.
struct EmptyFacts {
    SidebarMode mode = SidebarMode::files;
    bool hasRoot = false;
    bool folderSelected = false;
    bool hasHeadings = false;
    /// The outline filter's folded words.
    std::vector<std::string> filterWords;
    bool nothingFound = false;
};

/// The panel shown over an empty list, its texts in English (localised when shown). `words`
/// are the outline filter's words for the message "No headings contain “%@”."; the button,
/// when `openFolder`, is "Open Folder…".
struct EmptyState {
    std::string icon;
    std::string title;
    std::optional<std::string> words;
    bool openFolder = false;
    bool operator==(const EmptyState&) const = default;
};
/// Nothing when the list has something to show.
std::optional<EmptyState> sidebarEmptyState(const EmptyFacts& facts);

}  // namespace tovra

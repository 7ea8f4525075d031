// SidebarModes.cpp - the sidebar's modes, what each shows, and its empty states.
#include "sidebar/SidebarModes.hpp"

namespace tovra {

SidebarMode effectiveSidebarMode(SidebarMode wanted, bool queryEmpty) {
    // Only files gives way to a query: files with "plan" typed becomes search, while outline stays
    // outline.
    return wanted == SidebarMode::files && !queryEmpty ? SidebarMode::search : wanted;
}

SidebarVisibility sidebarVisibility(SidebarMode mode, bool queryEmpty) {
    const bool outline = mode == SidebarMode::outline;
    const bool results = mode == SidebarMode::search && !queryEmpty;
    // The tree is the fallback, so exactly one list and one field show. Files mode keeps the tree
    // even with a query, so pass the mode through effectiveSidebarMode first.
    return {.tree = !outline && !results,
            .outline = outline,
            .results = results,
            .filterField = outline,
            .searchField = !outline};
}

std::optional<EmptyState> sidebarEmptyState(const EmptyFacts& facts) {
    if (facts.mode == SidebarMode::outline) {
        if (facts.hasHeadings) return std::nullopt;
        if (facts.filterWords.empty()) return EmptyState{.icon = "list.bullet.indent", .title = "No Headings"};
        std::string words;
        // No space goes before the first word: "set" and "up" give "set up".
        for (const auto& word : facts.filterWords) words += (words.empty() ? "" : " ") + word;
        return EmptyState{.icon = "magnifyingglass", .title = "No Results", .words = words};
    }
    // Tested after the outline, which needs no root, and before the search, so a missing root
    // outranks nothingFound.
    if (!facts.hasRoot) {
        if (!facts.folderSelected) return EmptyState{.icon = "folder", .title = "No Folder Open", .openFolder = true};
        return EmptyState{.icon = "folder.badge.questionmark", .title = "Folder Unavailable", .openFolder = true};
    }
    if (facts.mode == SidebarMode::search && facts.nothingFound)
        return EmptyState{.icon = "magnifyingglass", .title = "No Results"};
    return std::nullopt;
}

}  // namespace tovra

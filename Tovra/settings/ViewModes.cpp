// ViewModes.cpp - the stored texts of the sidebar mode and the file view.
#include "settings/ViewModes.hpp"

namespace tovra {

// Accepts exactly the texts that `sidebarModeName` prints, so a printed mode parses back to
// itself; a new mode needs a line in both.
std::optional<SidebarMode> sidebarModeNamed(std::string_view name) {
    if (name == "files") return SidebarMode::files;
    if (name == "outline") return SidebarMode::outline;
    if (name == "search") return SidebarMode::search;
    return std::nullopt;
}

// `files` shares the final return, so a value outside the enumeration prints "files" as well.
const char* sidebarModeName(SidebarMode mode) {
    switch (mode) {
        case SidebarMode::outline: return "outline";
        case SidebarMode::search: return "search";
        case SidebarMode::files: break;
    }
    return "files";
}

std::optional<FileView> fileViewNamed(std::string_view name) {
    if (name == "tree") return FileView::tree;
    if (name == "list") return FileView::list;
    return std::nullopt;
}

// Anything but `list` prints "tree".
const char* fileViewName(FileView view) { return view == FileView::list ? "list" : "tree"; }

}  // namespace tovra

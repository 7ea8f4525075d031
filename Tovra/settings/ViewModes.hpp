// ViewModes.hpp - the sidebar's mode and the file view, each with the one parser and printer
// of its stored text, so the editor, the sidebar and the menus compare values, not strings.
#pragma once

#include <optional>
#include <string_view>

#include "settings/Key.hpp"

namespace tovra {

enum class SidebarMode { files, outline, search };

/// "files", "outline" or "search"; nothing for any other text (letter case counts).
std::optional<SidebarMode> sidebarModeNamed(std::string_view name);
const char* sidebarModeName(SidebarMode mode);

/// How the sidebar shows a folder: as a tree, or as a tree of folders beside a list of notes.
enum class FileView { tree, list };

/// "tree" or "list"; nothing for any other text (letter case counts).
std::optional<FileView> fileViewNamed(std::string_view name);
const char* fileViewName(FileView view);

template <>
struct SettingEnum<SidebarMode> {
    static std::optional<SidebarMode> parse(std::string_view name) { return sidebarModeNamed(name); }
    static const char* print(SidebarMode mode) { return sidebarModeName(mode); }
};

template <>
struct SettingEnum<FileView> {
    static std::optional<FileView> parse(std::string_view name) { return fileViewNamed(name); }
    static const char* print(FileView view) { return fileViewName(view); }
};

}  // namespace tovra

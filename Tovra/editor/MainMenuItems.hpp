// MainMenuItems.hpp - the items of the application's menu bar that a window offers elsewhere:
// in the editor's context menu, and the table items in the page's table menu.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <vector>

#include "editor/MenuEntry.hpp"

namespace tovra {

/// The window's items, copied from the main menu and the features' hooks.
struct ContextItems {
    /// The Format submenu's commands, in the order of `kContextFormatIds`.
    std::vector<MenuEntry> format;
    /// The main menu's Insert submenu.
    std::vector<MenuEntry> insert;
    std::optional<MenuEntry> copyAsMarkdown;
    /// The table items, in their three groups.
    std::vector<std::vector<MenuEntry>> table;
    std::optional<MenuEntry> ai;
    /// The image items of a fresh image report.
    std::vector<MenuEntry> image;
    /// Look Up among the link items: only where a link can be previewed.
    bool lookUp = false;
};

/// The Format submenu's command ids; "-" stands for a separator.
inline constexpr const char* kContextFormatIds[] = {"heading1", "heading2", "heading3",   "heading4",   "heading5",
                                                    "heading6", "paragraph", "-",         "quote",      "bulletList",
                                                    "orderedList", "taskList"};
/// The table items' command ids, by group.
inline const std::vector<std::vector<const char*>> kContextTableGroups = {
    {"tableAddRowAbove", "tableAddRowBelow", "tableAddColumnBefore", "tableAddColumnAfter"},
    {"tableDeleteRow", "tableDeleteColumn", "tableDelete"},
    {"formatTable"}};

/// The window's items copied from the menu bar `bar` (null: none): the Format items, Insert,
/// Copy as Markdown, the table groups and, when `aiEnabled`, the AI submenu.
ContextItems mainMenuItems(GMenuModel* bar, bool aiEnabled);

}  // namespace tovra

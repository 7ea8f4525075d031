// ContextMenuModel.hpp - the editor's context menu as plain values: WebKit's own items, cleaned,
// with the window's items for what the right click hit. The window turns the result into
// WebKit's menu.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "editor/MainMenuItems.hpp"
#include "editor/MenuEntry.hpp"
#include "platform/Clock.hpp"

namespace tovra {

/// What the page last said of the right click, and when.
struct ContextReport {
    Clock::TimePoint at;
    bool table = false, link = false, code = false, selection = false;
};

/// What the window knows when its menu opens.
struct ContextFacts {
    /// The view belongs to a window, whose page is attached.
    bool hasController = false;
    bool attached = false;
    std::optional<ContextReport> report;
    Clock::TimePoint now;
    /// From the page's command table and selection, for a report that is missing or stale.
    bool tableCommands = false;  // "tableAddRowBelow" enabled
    bool codeCommands = false;   // "copyCode" enabled
    bool linkCommands = false;   // "openLink" enabled
    bool selection = false;
};

namespace ContextMenuModel {

/// Whether `report` still counts at `now`.
bool fresh(const std::optional<ContextReport>& report, Clock::TimePoint now);

/// The text items: link items (with Look Up when offered) and a separator, Copy as Markdown, Copy Code, a
/// separator, Format, Insert and the AI item.
std::vector<MenuEntry> textItems(bool selection, bool inCode, bool inLink, const ContextItems& items);

/// The opened menu, from WebKit's `webkit` items and what the window knows: WebKit's Font
/// submenu removed; image items first; table items for a click in a table; else, in an
/// attached window, the text items after Paste. Never two separators in a row, none at
/// either end.
std::vector<MenuEntry> compose(std::vector<MenuEntry> webkit, const ContextFacts& facts, const ContextItems& items);


}  // namespace ContextMenuModel

}  // namespace tovra

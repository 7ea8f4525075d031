// ToolbarLayout.hpp - the editor toolbar's item identifiers, the stored layout and its repair,
// the actions its items activate, and which of the others a window enables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

struct CommandFacts;

namespace ToolbarLayout {

/// The identifiers of the spacer and sidebar items the header bar provides itself.
inline constexpr const char* kFlexibleSpace = "flexibleSpace";
inline constexpr const char* kSpace = "space";
inline constexpr const char* kToggleSidebar = "toggleSidebar";
inline constexpr const char* kSidebarSeparator = "sidebarTrackingSeparator";

const std::vector<std::string>& defaultItems();
/// Every identifier a user may place, each once.
const std::vector<std::string>& allowedItems();
/// The window action a click on `item` activates, the menus' own ("win.showFind"), or null.
const char* itemAction(std::string_view item);
/// The editor command a click on `item` sends to the page, for the items that have no action
/// of their own; or nothing.
std::optional<std::string> itemCommand(std::string_view item);

/// The repaired form of a stored list, or nothing when it needs no change: a layout of an
/// earlier version becomes the defaults; otherwise retired items go and the list edge moves
/// behind the sidebar separator.
std::optional<std::vector<std::string>> migrate(const std::vector<std::string>& saved);

/// Whether the toolbar item `item` is enabled by the toolbar's own rule; `aiAllowed` says
/// whether AI actions may run on the document. Nothing for an item that follows its action.
std::optional<bool> enabled(std::string_view item, const CommandFacts& facts, bool aiAllowed);

}  // namespace ToolbarLayout

}  // namespace tovra

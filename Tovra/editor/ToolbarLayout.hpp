// ToolbarLayout.hpp - the editor toolbar's item identifiers, the stored layout and its repair,
// and which items a window enables.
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
/// The editor command a click on `item` sends, or nothing.
std::optional<std::string> itemCommand(std::string_view item);

/// The repaired form of a stored list, or nothing when it needs no change: a layout of an
/// earlier version becomes the defaults; otherwise retired items go and the list edge moves
/// behind the sidebar separator.
std::optional<std::vector<std::string>> migrate(const std::vector<std::string>& saved);

/// Whether the toolbar item `item` is enabled; `aiAllowed` says whether AI actions may run on
/// the document.
bool enabled(std::string_view item, const CommandFacts& facts, bool aiAllowed);

}  // namespace ToolbarLayout

}  // namespace tovra

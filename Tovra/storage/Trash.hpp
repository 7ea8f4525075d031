// Trash.hpp - moving files to the user's Trash, as the freedesktop.org Trash specification
// describes it, so that the caller knows where each one went.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovra::Trash {

/// The home Trash: "Trash" in $XDG_DATA_HOME (~/.local/share when unset).
std::filesystem::path homeTrash();

/// Moves `item` (not following a link) into the home Trash with its ".trashinfo" record, under
/// a name no other trashed item has; `where`, when given, receives its new path. An item on
/// another file system goes through GIO's trash instead, whose result has no known place.
/// Returns why nothing was moved, or nothing on success.
[[nodiscard]] std::optional<std::string> moveToTrash(const std::filesystem::path& item,
                                                     std::optional<std::filesystem::path>* where = nullptr);

}  // namespace tovra::Trash

// Bookmark.hpp - a record that finds a file or folder again after it was given another name:
// its path and its identity (device, inode, birth time), kept as JSON text in the preferences
// and in a window's saved state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "folders/FolderLimits.hpp"

namespace tovra::Bookmark {

/// The bookmark of the item at `path` (links followed); nothing when it cannot be read.
std::optional<std::string> make(const std::filesystem::path& path);

/// Where the bookmarked item is now: its old path when the same item is still there; else the
/// place below the old parent folder (at most `depth` levels, `entries` entries looked at)
/// that holds the same item; else the old path when anything stands there (the caller checks
/// whether it is the same folder); else nothing. Moves farther away are not followed.
std::optional<std::filesystem::path> resolve(std::string_view bookmark, int depth = kBookmarkSearchDepth,
                                             std::size_t entries = kBookmarkSearchEntries);

}  // namespace tovra::Bookmark

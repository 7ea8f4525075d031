// Paths.hpp - the path arithmetic of the sidebar: standard forms, "inside a folder" with its
// "/" boundary, and following a moved item.
#pragma once

#include <filesystem>
#include <optional>

namespace tovra {

/// `path` made absolute, with "." and ".." parts and a trailing separator removed.
std::filesystem::path standardized(const std::filesystem::path& path);

/// True when `path` lies below `folder` (both standardized): "/a/bc" is not inside "/a/b",
/// `folder` itself is not inside itself, and everything else is inside "/".
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder);

/// `path` with its part below `folder` kept ("" for the folder itself); nothing when `path` is
/// neither `folder` nor inside it.
std::optional<std::filesystem::path> below(const std::filesystem::path& path, const std::filesystem::path& folder);

/// Where `path` is after `from` moved to `to`: `to` for `from` itself, the same place below
/// `to` for anything inside `from`, and nothing for every other path.
std::optional<std::filesystem::path> followMove(const std::filesystem::path& path, const std::filesystem::path& from,
                                                const std::filesystem::path& to);

}  // namespace tovra

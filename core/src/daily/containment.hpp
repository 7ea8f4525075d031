// containment.hpp - proves that a path on disk stays inside a folder once links are resolved.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovra::core::daily {

/// Where a path lies relative to a folder, as `place_beneath` found it.
enum class Placement {
    Inside,        ///< inside the folder, of the wanted type or not yet existing
    Unreadable,    ///< the file system refused to describe part of the path
    Missing,       ///< no part of the path exists
    Unresolvable,  ///< the existing part cannot be resolved (a dangling link)
    Outside,       ///< the existing part resolves outside the folder
    ContainsFile,  ///< the nearest existing ancestor of a missing path is not a folder
    WrongType,     ///< the path exists but is a folder where a file is wanted, or the reverse
};

/// Returns the canonical absolute form of `path` (links, "." and ".." resolved), or nothing
/// when it cannot be resolved.
std::optional<std::string> canonical_path(const std::string& path);

/// Returns true when the canonical `path` is `root` itself or lies inside it, compared
/// component by component.
bool is_within(std::string_view root, std::string_view path);

/// Returns the path without its last component: "/a" for "/a/b", "/" for "/a", "" for "a";
/// nothing for "/" and "".
std::optional<std::string> parent_path(std::string_view path);

/// Places `target`, a path below `canonicalRoot`, on disk: its deepest existing part must
/// resolve inside the root; an existing target must be a folder when `directory` is true and a
/// regular file otherwise; a missing one needs a folder as its nearest existing ancestor.
Placement place_beneath(const std::string& canonicalRoot, const std::string& target, bool directory);

}  // namespace tovra::core::daily

// containment.cpp - realpath and lstat behind the path checks of daily plans and folder settings.
#include "daily/containment.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace tovra::core::daily {

// Decides whether a path stays inside a folder by resolving its deepest existing part and
// comparing that with the root. place_beneath climbs from the target with parent_path until lstat
// finds something, passes that through canonical_path and is_within, and only then checks the file
// type.
std::optional<std::string> canonical_path(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

bool is_within(std::string_view root, std::string_view path) {
    if (path == root) return true;
    // The test below wants a slash right after the root, but "/a" has its "a" there.
    if (root == "/") return path.starts_with('/');
    // The slash test keeps "/ab" out of root "/a".
    return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

std::optional<std::string> parent_path(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.empty() || path == "/") return std::nullopt;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string();
    std::string_view parent = path.substr(0, slash);
    while (!parent.empty() && parent.back() == '/') parent.remove_suffix(1);
    return parent.empty() ? std::string("/") : std::string(parent);
}

Placement place_beneath(const std::string& canonicalRoot, const std::string& target, bool directory) {
    std::string existing = target;
    struct stat st {};
    // lstat, so that a link at the end of the path is judged by where it leads, below.
    while (lstat(existing.c_str(), &st) != 0) {
        // Only a missing entry allows a step up; after another error, climbing would judge an
        // ancestor instead.
        if (errno != ENOENT) return Placement::Unreadable;
        std::optional<std::string> up = parent_path(existing);
        // A relative "a" climbs to "", which lstat does not find either, and ends here.
        if (!up) return Placement::Missing;
        existing = std::move(*up);
    }
    const std::optional<std::string> resolved = canonical_path(existing);
    if (!resolved) return Placement::Unresolvable;
    if (!is_within(canonicalRoot, *resolved)) return Placement::Outside;
    // stat follows links, so the type checks below see the link's destination.
    if (stat(existing.c_str(), &st) != 0) return Placement::Unreadable;
    if (existing == target) {
        const bool fits = directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
        return fits ? Placement::Inside : Placement::WrongType;
    }
    return S_ISDIR(st.st_mode) ? Placement::Inside : Placement::ContainsFile;
}

}  // namespace tovra::core::daily

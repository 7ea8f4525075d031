// TreeMade.hpp - the items made from the sidebar in this run: the tree always lists them,
// whatever its filter.
#pragma once

#include <filesystem>
#include <set>

namespace tovra {

/// Standardized paths; the set only grows. One per process, owned by the application.
class TreeMade {
public:
    void add(const std::filesystem::path& path);
    bool contains(const std::filesystem::path& path) const;
    /// After a rename: the new path is added when the old one was made here.
    void renamed(const std::filesystem::path& from, const std::filesystem::path& to);

private:
    std::set<std::filesystem::path> paths_;
};

}  // namespace tovra

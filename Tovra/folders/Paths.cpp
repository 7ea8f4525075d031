// Paths.cpp
#include "folders/Paths.hpp"

namespace fs = std::filesystem;

namespace tovra {

// Path arithmetic on the text alone, part by part, with symbolic links left unresolved; isInside
// and followMove both rest on below, which needs its two paths in the same form.
fs::path standardized(const fs::path& path) {
    std::error_code error;
    auto result = fs::absolute(path, error).lexically_normal();
    // "/a/b/" has no file name after normalising and becomes "/a/b"; "/" stays.
    if (!result.has_filename() && result != result.root_path()) result = result.parent_path();
    return result;
}

std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f) {
        if (f->empty()) continue;
        if (p == path.end() || *p != *f) return std::nullopt;
        ++p;
    }
    fs::path rest;
    for (; p != path.end(); ++p)
        if (!p->empty()) rest /= *p;
    return rest;
}

bool isInside(const fs::path& path, const fs::path& folder) {
    const auto rest = below(path, folder);
    return rest && !rest->empty();
}

std::optional<fs::path> followMove(const fs::path& path, const fs::path& from, const fs::path& to) {
    const auto rest = below(path, from);
    if (!rest) return std::nullopt;
    // Appending an empty rest would leave a trailing separator on the target.
    return rest->empty() ? to : to / *rest;
}

}  // namespace tovra

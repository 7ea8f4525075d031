// TreeMade.cpp
#include "folders/TreeMade.hpp"

#include "folders/Paths.hpp"

namespace tovra {

// Standardizes each path before it is stored or looked up, so spellings with the same standardized
// form share one entry and a rename is checked the same way.
void TreeMade::add(const std::filesystem::path& path) { paths_.insert(standardized(path)); }

bool TreeMade::contains(const std::filesystem::path& path) const { return paths_.count(standardized(path)) != 0; }

void TreeMade::renamed(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (contains(from)) add(to);
}

}  // namespace tovra

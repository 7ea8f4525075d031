// PinnedFolders.cpp - the preferences hold UTF-8 text only: a path that is not UTF-8 is kept
// as repaired text, with its bytes in Base64 under keys::pinnedFoldersBytes, keyed by that text.
#include "folders/PinnedFolders.hpp"

#include <sys/stat.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"
#include "folders/Paths.hpp"
#include "storage/PathJson.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tovra {

// Keeps the list of pinned folders in the preferences and holds no copy, so each call sees what is
// stored now. Reads go through all, and toggle writes the whole list back through store. Entries
// are compared in standardized form, since stored ones may be spelled differently.
std::vector<fs::path> PinnedFolders::all() const {
    const auto paths = getPathList(defaults_.get(keys::pinnedFolders), defaults_.get(keys::pinnedFoldersBytes));
    return {paths.begin(), paths.end()};
}

bool PinnedFolders::contains(const fs::path& folder) const {
    const auto wanted = standardized(folder);
    const auto folders = all();
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return standardized(f) == wanted; });
}

void PinnedFolders::toggle(const fs::path& folder) {
    const auto key = standardized(folder);
    const bool pinned = contains(folder);
    std::vector<fs::path> folders;
    // Leaves out every spelling of the folder: toggling "/a" in "/a", "/b", "/a/" stores just
    // "/b", and toggling it again gives "/b", "/a".
    for (const auto& f : all())
        if (standardized(f) != key) folders.push_back(standardized(f));
    if (!pinned) folders.push_back(key);
    store(folders);
}

void PinnedFolders::store(const std::vector<fs::path>& folders) {
    const auto [texts, bytes] = putPathList({folders.begin(), folders.end()});
    // The bytes are looked up by the texts, so both keys are set together.
    defaults_.setMany({{keys::pinnedFolders, texts.get<StringList>()}, {keys::pinnedFoldersBytes, bytes}});
}

std::vector<PinnedFolders::MenuItem> PinnedFolders::menuItems() const {
    std::vector<MenuItem> items;
    for (const auto& folder : all()) {
        struct ::stat st {};
        // stat follows links, so a link whose target is gone is missing from the menu but stays
        // pinned.
        if (::stat(folder.c_str(), &st) != 0) continue;
        items.push_back({folder, displayBaseName(folder), homeAbbreviated(standardized(folder))});
    }
    return items;
}

}  // namespace tovra

// TreeContext.cpp
#include "folders/TreeContext.hpp"

#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "folders/TreeMade.hpp"
#include "TovraCore/Functions.hpp"

namespace tovra {

// Copies the values out of the preferences, so one listing works with the same settings from start
// to end. Patterns that were never set become an empty string.
TreeSettings TreeSettings::read(const Defaults& defaults) {
    TreeSettings settings;
    settings.showHidden = defaults.get(keys::showHiddenFiles);
    settings.sort = defaults.get(keys::fileSort);
    settings.filter = defaults.get(keys::treeFilter);
    settings.patterns = defaults.find(keys::treeFilterPatterns).value_or("");
    return settings;
}

bool treeShows(const std::filesystem::path& path, const TreeSettings& settings, const TreeMade& made) {
    if (made.contains(path)) return true;
    // Judges the last path component alone: for /a/b/n.md the core gets n.md. `showHidden` and
    // `sort` play no part in this decision.
    return TovraCore::treeShows(validUtf8(path.filename().string()), settingText(settings.filter), settings.patterns);
}

}  // namespace tovra

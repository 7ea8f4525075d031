// TreeContext.cpp
#include "folders/TreeContext.hpp"

#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "folders/TreeMade.hpp"
#include "TovraCore/Functions.hpp"

namespace tovra {

TreeSettings TreeSettings::read(const Defaults& defaults) {
    TreeSettings settings;
    settings.showHidden = defaults.get(keys::showHiddenFiles);
    const auto sort = defaults.get(keys::fileSort);
    settings.sort = sort == "name"      ? Sort::name
                    : sort == "created" ? Sort::created
                                        : Sort::modified;
    settings.filter = defaults.get(keys::treeFilter);
    settings.patterns = defaults.find(keys::treeFilterPatterns).value_or("");
    return settings;
}

bool treeShows(const std::filesystem::path& path, const TreeSettings& settings, const TreeMade& made) {
    if (made.contains(path)) return true;
    return TovraCore::treeShows(validUtf8(path.filename().string()), settings.filter, settings.patterns);
}

}  // namespace tovra

// TreeContext.cpp
#include "folders/TreeContext.hpp"

#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "folders/TreeMade.hpp"
#include "TovraCore/Functions.hpp"

namespace tovra {

TreeSettings TreeSettings::read(const Defaults& defaults) {
    TreeSettings settings;
    settings.showHidden = defaults.boolean("showHiddenFiles");
    const auto sort = defaults.string("fileSort").value_or("name");
    settings.sort = sort == "name"      ? Sort::name
                    : sort == "created" ? Sort::created
                                        : Sort::modified;
    settings.filter = defaults.string("treeFilter").value_or("supported");
    settings.patterns = defaults.string("treeFilterPatterns").value_or("");
    return settings;
}

bool treeShows(const std::filesystem::path& path, const TreeSettings& settings, const TreeMade& made) {
    if (made.contains(path)) return true;
    return TovraCore::treeShows(validUtf8(path.filename().string()), settings.filter, settings.patterns);
}

}  // namespace tovra

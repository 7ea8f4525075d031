// ExportProfilesMenu.cpp
#include "export/ExportProfilesMenu.hpp"

#include "export/ExportProfiles.hpp"
#include "settings/Defaults.hpp"
#include "shell/Localization.hpp"

namespace tovra {

ExportProfilesMenu::ExportProfilesMenu(Defaults& defaults, MenuSections& sections)
    : defaults_(defaults), sections_(sections) {
    changed_ = defaults_.signalChanged().connect([this] { refresh(); });
    refresh();
}

ExportProfilesMenu::~ExportProfilesMenu() { changed_.disconnect(); }

void ExportProfilesMenu::refresh() {
    // Every settings change comes here; the rows are made again only when the profiles changed.
    auto profiles = ExportProfiles::read(defaults_);
    if (filled_ && profiles == shown_) return;
    filled_ = true;
    shown_ = std::move(profiles);
    std::vector<MenuRow> rows;
    for (auto& row : ExportProfiles::menuRows(shown_))
        rows.push_back({std::move(row.title), "win.exportProfile", std::move(row.target)});
    // An empty section has no label, so nothing of it shows.
    sections_.setRows(MenuSections::Section::exportProfiles, rows,
                      rows.empty() ? std::string() : Localization::title(ExportProfiles::kMenuLabel));
}

}  // namespace tovra

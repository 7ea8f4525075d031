// ExportProfilesMenu.hpp - the "Profiles" section of File ▸ Export To, kept in step with the
// stored export profiles: GIO menus ask nobody before they open, so the rows follow each change.
#pragma once

#include <sigc++/connection.h>

#include <vector>

#include "editor/MenuSections.hpp"
#include "export/ExportDestination.hpp"

namespace tovra {

class Defaults;

class ExportProfilesMenu final {
public:
    /// Fills the section now and after every change of the stored profiles. Main thread; both
    /// outlive this.
    ExportProfilesMenu(Defaults& defaults, MenuSections& sections);
    ~ExportProfilesMenu();
    ExportProfilesMenu(const ExportProfilesMenu&) = delete;
    ExportProfilesMenu& operator=(const ExportProfilesMenu&) = delete;

private:
    void refresh();

    Defaults& defaults_;
    MenuSections& sections_;
    std::vector<ExportProfile> shown_;
    bool filled_ = false;
    sigc::connection changed_;
};

}  // namespace tovra

// ExportAppFeature.hpp - File ▸ Export To in the whole process: the services every window's
// exports share, the window part, the Export and PDF settings panes and the menu's profiles.
#pragma once

#include <memory>
#include <vector>

#include "editor/AppFeature.hpp"

namespace tovra {

class ExportProfilesMenu;
struct ExportServices;
class ThemeLibrary;

class ExportAppFeature final : public AppFeature {
public:
    /// `themes` outlives the feature; the profiles' editor offers its themes as they are when it
    /// opens, since user themes arrive after launch.
    ExportAppFeature(AppFeatureServices services, const ThemeLibrary& themes);
    ~ExportAppFeature() override;

    std::vector<WindowFeatureMaker> makeWindowFeatures() const override;
    /// Shares the web image downloader already in `editors`, so the images feature comes first.
    void addServices(EditorServices& editors) override;
    std::vector<SettingsPaneEntry> settingsPanes() override;
    void addMenuSections(MenuSections& sections) override;

private:
    AppFeatureServices services_;
    const ThemeLibrary& themes_;
    std::shared_ptr<ExportServices> exports_;
    std::unique_ptr<ExportProfilesMenu> profilesMenu_;
};

}  // namespace tovra

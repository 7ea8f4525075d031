// AppearanceAppFeature.hpp - the page's appearance in the whole process: the themes and the
// typography popover handed to every window, the windows' appearance part and the Appearance
// settings pane.
#pragma once

#include <vector>

#include "editor/AppFeature.hpp"

namespace tovra {

class AppThemes;

class AppearanceAppFeature final : public AppFeature {
public:
    /// `themes` outlives the feature: the application keeps it, since its settings observer,
    /// welcome window and export read the themes too.
    AppearanceAppFeature(AppFeatureServices services, AppThemes& themes);

    std::vector<WindowFeatureMaker> makeWindowFeatures() const override;
    void addServices(EditorServices& editors) override;
    std::vector<SettingsPaneEntry> settingsPanes() override;

private:
    AppFeatureServices services_;
    AppThemes& themes_;
};

}  // namespace tovra

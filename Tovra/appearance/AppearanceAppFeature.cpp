// AppearanceAppFeature.cpp
#include "appearance/AppearanceAppFeature.hpp"

#include "appearance/AppThemes.hpp"
#include "appearance/AppearanceFeature.hpp"
#include "appearance/AppearanceSettingsPane.hpp"

namespace tovra {

namespace {

// The Appearance pane as the settings window keeps it.
class AppearancePaneView final : public SettingsPaneView {
public:
    AppearancePaneView(AppearanceSettingsPane::Services services, int width) : pane_(std::move(services), width) {}
    Gtk::Widget& widget() override { return pane_.widget(); }

private:
    // Held by value, so the pane lives as long as the view that hands out its widget.
    AppearanceSettingsPane pane_;
};

}  // namespace

AppearanceAppFeature::AppearanceAppFeature(AppFeatureServices services, AppThemes& themes)
    : services_(services), themes_(themes) {}

std::vector<WindowFeatureMaker> AppearanceAppFeature::makeWindowFeatures() const { return {makeAppearance}; }

// The first call also makes the typography popover, which later calls offer again. The editors
// keep a pointer into the themes.
void AppearanceAppFeature::addServices(EditorServices& editors) { themes_.addTo(editors); }

std::vector<SettingsPaneEntry> AppearanceAppFeature::settingsPanes() {
    // The maker captures this feature, so it must not be called after the feature is gone. The
    // theme views are gathered at each call, not when the entry is listed.
    return {{SettingsPane::appearance, [this](const SettingsPaneHost& host) {
                 return std::make_unique<AppearancePaneView>(
                     AppearanceSettingsPane::Services{themes_.views(), themes_.user(), services_.scheduler, host.parent},
                     host.width);
             }}};
}

}  // namespace tovra

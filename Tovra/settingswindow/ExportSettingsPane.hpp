// ExportSettingsPane.hpp - the Export tab: a grouped form whose last section, the export profiles,
// comes from the export feature through app/.
#pragma once

#include <functional>
#include <memory>

#include "settingswindow/SettingsWindow.hpp"

namespace tovra {

class GroupedForm;

class ExportSettingsPane final : public SettingsPaneView {
public:
    struct Hooks {
        /// The profiles section, placed last; none: the pane has no profiles.
        std::function<std::unique_ptr<SettingsPaneView>()> profiles;
    };

    ExportSettingsPane(int width, Hooks hooks);
    ~ExportSettingsPane() override;

    Gtk::Widget& widget() override;

private:
    std::unique_ptr<GroupedForm> form_;
    std::unique_ptr<SettingsPaneView> profiles_;
};

}  // namespace tovra

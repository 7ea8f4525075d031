// FilesAppFeature.cpp
#include "files/FilesAppFeature.hpp"

#include "files/FilesSettingsPane.hpp"

namespace tovra {

// Offers the settings window one entry for the Files pane, whose factory builds the pane on demand
// from the stored services and the quick-note folder hook.
FilesAppFeature::FilesAppFeature(AppFeatureServices services, Hooks hooks)
    : services_(services), hooks_(std::move(hooks)) {}

std::vector<SettingsPaneEntry> FilesAppFeature::settingsPanes() {
    // The factory keeps a plain this, so the feature must outlive the entries it returns.
    return {{SettingsPane::files, [this](const SettingsPaneHost& host) {
                 FilesSettingsPane::Hooks hooks;
                 hooks.parent = host.parent;
                 hooks.quickNoteFolder = hooks_.quickNoteFolder;
                 return std::make_unique<FilesSettingsPane>(services_.defaults, host.width, std::move(hooks));
             }}};
}

}  // namespace tovra

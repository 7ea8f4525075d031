// FilesAppFeature.hpp - the notes' files in the settings: the Files pane, which opens its chooser
// on the folder quick notes go to now. The file operations, alerts and quick notes themselves
// are made by the application with the documents and windows they act on.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "editor/AppFeature.hpp"

namespace tovra {

class FilesAppFeature final : public AppFeature {
public:
    struct Hooks {
        /// The folder quick notes would go to now.
        std::function<std::filesystem::path()> quickNoteFolder;
    };

    FilesAppFeature(AppFeatureServices services, Hooks hooks);

    std::vector<SettingsPaneEntry> settingsPanes() override;

private:
    AppFeatureServices services_;
    Hooks hooks_;
};

}  // namespace tovra

// WorkspaceFolderSettings.cpp
#include "folders/WorkspaceFolderSettings.hpp"

#include "folders/FolderError.hpp"

namespace tovra {

// Keeps the edited fields beside the configuration last read, which is what hasChanges compares
// them with. save writes a copy of that configuration with the fields put in, then reloads, so the
// baseline comes from disk again. A failed read drops the configuration, and save does nothing
// until a read succeeds.
bool WorkspaceFolderSettings::hasChanges() const {
    if (!configuration_) return false;
    // A folder without a settings file counts as changed, so Save can create it.
    return !configuration_->source || fields_ != configuration_->settings;
}

void WorkspaceFolderSettings::appeared() {
    if (!configuration_) reload();
}

void WorkspaceFolderSettings::reload() {
    try {
        configuration_ = ProjectConfiguration::configuration(root_);
        fields_ = configuration_->settings;
        error_.reset();
    } catch (const std::exception& error) {
        configuration_.reset();
        error_ = errorDetail(error);
    }
}

void WorkspaceFolderSettings::save() {
    if (!configuration_) return;
    auto changed = *configuration_;
    changed.settings = fields_;
    try {
        ProjectConfiguration::saveConfiguration(changed);
    } catch (const std::exception& error) {
        error_ = errorDetail(error);
        return;
    }
    reload();
}

}  // namespace tovra

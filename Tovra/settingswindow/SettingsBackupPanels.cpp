// SettingsBackupPanels.cpp
#include "settingswindow/SettingsBackupPanels.hpp"

#include "folders/Alerts.hpp"
#include "settings/SettingsBackup.hpp"
#include "shell/Localization.hpp"
#include "ui/FileChooser.hpp"

namespace tovra::SettingsBackupPanels {

namespace {

// Runs the export and import of settings as chains of callbacks: each function returns once its
// chooser is asked for, and the work happens when an answer comes. Export writes straight after
// the choice, import only after a second question. Errors from both go through the same Alerts as
// that question.
void showError(Alerts& alerts, const BackupError& error) { alerts.show({error.message, error.detail, {}}); }

}  // namespace

// The services outlive the choosers: they belong to the application, the choosers to its windows.
void chooseExport(Gtk::Window* parent, const BackupPanelServices& services) {
    SaveChooserOptions options;
    options.parent = parent;
    options.filter = jsonFilter();
    options.name = SettingsBackup::kDefaultName;
    chooseSaveLocation(options, [&services](std::optional<std::filesystem::path> file) {
        // No file means no choice was made, so nothing is written or shown.
        if (!file) return;
        if (const auto error = SettingsBackup::exportTo(*file, services.defaults, services.schema, services.app))
            showError(services.alerts, *error);
    });
}

void chooseImport(Gtk::Window* parent, const BackupPanelServices& services) {
    FileChooserOptions options;
    options.parent = parent;
    options.filter = jsonFilter();
    options.accept = Localization::title("Import");
    chooseFileToOpen(options, [&services](std::optional<std::filesystem::path> file) {
        if (!file) return;
        Alert confirm{Localization::format("Import settings from “%@”?", {file->filename().string()}),
                      Localization::title("Matching settings will be replaced. Other settings are unchanged."),
                      {Localization::title("Replace"), Localization::title("Cancel")}};
        // The path is copied, because the answer may come after the chooser's callback has
        // returned.
        services.alerts.show(std::move(confirm), [&services, file = *file](std::size_t button) {
            // Buttons count from 0 in the order listed above: 0 is Replace, and Cancel leaves the
            // settings untouched.
            if (button != 0) return;
            const auto result = SettingsBackup::importFile(file, services.defaults, services.schema);
            if (result.error) showError(services.alerts, *result.error);
        });
    });
}

}  // namespace tovra::SettingsBackupPanels

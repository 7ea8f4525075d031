// SettingsBackupPanels.hpp - "Export Settings…" and "Import Settings…": the choosers, the
// confirmation and the errors around the settings backup.
#pragma once

#include <filesystem>
#include <string>

namespace Gtk {
class Window;
}

namespace tovra {

class Alerts;
class Defaults;

struct BackupPanelServices {
    Defaults& defaults;
    /// The confirmation and errors go here, one after another.
    Alerts& alerts;
    std::filesystem::path schema;
    /// The application's identifier, written into the file.
    std::string app;
};

namespace SettingsBackupPanels {

/// Asks where to save, suggesting "Tovra Settings.json", and writes the backup there; a failure
/// is shown. The chooser is modal on `parent` when one is given.
void chooseExport(Gtk::Window* parent, const BackupPanelServices& services);
/// Asks for a backup, asks whether to replace the matching settings, and on "Replace" applies
/// it; a failure is shown, success is not.
void chooseImport(Gtk::Window* parent, const BackupPanelServices& services);

}  // namespace SettingsBackupPanels
}  // namespace tovra

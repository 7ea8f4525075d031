// AppSettingsWindow.hpp - the application's settings window with every subsystem's pane: the
// General pane's crash-report consent and backup commands, the Markdown pane's theme indents, and
// the panes the subsystems make.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <glibmm/refptr.h>

#include "ui/SettingsPaneView.hpp"

namespace Gtk {
class Application;
}

namespace tovra {

class AppThemes;
class CrashReports;
class Defaults;
class FileServices;
class Scheduler;
class SettingsWindow;
struct BackupPanelServices;

/// Main thread only. Its window is made on the first show and kept until the application ends.
class AppSettingsWindow {
public:
    struct Services {
        Glib::RefPtr<Gtk::Application> application;
        Defaults& defaults;
        Scheduler& scheduler;
        /// The backup's alerts.
        FileServices& files;
        /// The Markdown pane's indents of the theme showing.
        AppThemes& themes;
        /// The General pane's crash reporter; none: the pane offers no reports.
        CrashReports* crash;
        /// The subsystems' panes, each in its tab.
        std::vector<SettingsPaneEntry> panes = {};
    };

    explicit AppSettingsWindow(Services services);
    ~AppSettingsWindow();
    AppSettingsWindow(const AppSettingsWindow&) = delete;
    AppSettingsWindow& operator=(const AppSettingsWindow&) = delete;

    /// Brings the window forward on `pane`; none: the tab shown last.
    void show(std::optional<SettingsPane> pane);

private:
    Services services_;
    std::unique_ptr<BackupPanelServices> backup_;
    std::unique_ptr<SettingsWindow> window_;
};

}  // namespace tovra

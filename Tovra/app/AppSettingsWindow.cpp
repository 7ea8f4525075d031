// AppSettingsWindow.cpp - the settings window: its panes, with the General pane's crash-report
// consent and backup commands, made on first use.
#include "app/AppSettingsWindow.hpp"

#include <gtkmm/application.h>
#include <gtkmm/box.h>

#include "app/ApplicationId.hpp"
#include "app/FileServices.hpp"
#include "appearance/AppThemes.hpp"
#include "menus/CrashReports.hpp"
#include "settingswindow/CodeSettingsPane.hpp"
#include "settingswindow/EditorSettingsPane.hpp"
#include "settingswindow/GeneralSettingsPane.hpp"
#include "settingswindow/MarkdownSettingsPane.hpp"
#include "settingswindow/SettingsBackupPanels.hpp"
#include "settingswindow/SettingsWindow.hpp"
#include "shell/Resources.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"

namespace tovra {

// Builds the settings window on the first show and brings the same one forward on later calls.
// Construction just stores the services; show turns them into one factory closure per pane, keyed
// by SettingsPane, and hands the set to SettingsWindow. The factories and the hooks inside them
// read the services through this object or by reference, so the services have to outlive the
// window.
AppSettingsWindow::AppSettingsWindow(Services services) : services_(std::move(services)) {}

// Defined here because the header only forward-declares the types its unique_ptr members delete.
// Members go in reverse order: the window first, then the backup services its hooks point at, then
// the services.
AppSettingsWindow::~AppSettingsWindow() = default;

void AppSettingsWindow::show(std::optional<SettingsPane> pane) {
    if (!window_) {
        // Kept as a member because the export and import hooks dereference it when they are
        // called, long after this function has returned.
        backup_ = std::make_unique<BackupPanelServices>(BackupPanelServices{
            services_.defaults, services_.files.alerts(), Resources::path("settings.schema.json"), kApplicationId});
        SettingsWindow::Config config;
        config.application = services_.application;
        config.panes[SettingsPane::general] = [this](SettingsWindow& window) {
            // The pointer is copied into each hook and may be null: then there is no address,
            // consent and running read false, and starting does nothing.
            auto* crash = services_.crash;
            GeneralSettingsPane::Hooks hooks;
            hooks.crashAddress = [crash] { return crash ? crash->dsn() : std::nullopt; };
            hooks.crashConsented = [crash] { return crash && crash->consented(); };
            hooks.crashRunning = [crash] { return crash && crash->running(); };
            hooks.startCrashReports = [crash] {
                if (crash) crash->start();
            };
            // Linux has no updater, so there is no Software Update section.
            hooks.exportSettings = [this, &window] { SettingsBackupPanels::chooseExport(window.window(), *backup_); };
            hooks.importSettings = [this, &window] { SettingsBackupPanels::chooseImport(window.window(), *backup_); };
            return std::make_unique<GeneralSettingsPane>(services_.defaults, SettingsWindow::paneWidth(),
                                                         std::move(hooks));
        };
        const auto width = SettingsWindow::paneWidth();
        config.panes[SettingsPane::editor] = [this, width](SettingsWindow&) {
            return std::make_unique<EditorSettingsPane>(services_.defaults, width);
        };
        config.panes[SettingsPane::markdown] = [this, width](SettingsWindow&) {
            MarkdownSettingsPane::Hooks hooks;
            auto& themes = services_.themes;
            // Looked up at each call rather than stored, so the indents follow the theme in use
            // and the dark or light state of that moment.
            hooks.themeIndents = [&themes] { return themes.library().showing(themes.appearance().dark()).indents; };
            hooks.appearanceChanged = &themes.appearance().changed();
            return std::make_unique<MarkdownSettingsPane>(services_.defaults, width, std::move(hooks));
        };
        config.panes[SettingsPane::code] = [this, width](SettingsWindow&) {
            return std::make_unique<CodeSettingsPane>(services_.defaults, width);
        };
        config.panes[SettingsPane::math] = [this, width](SettingsWindow&) {
            return std::make_unique<MathSettingsPane>(services_.defaults, width);
        };
        // The subsystems' panes, each in its tab.
        for (const auto& entry : services_.panes) {
            // The entry's make function is copied into the closure. This loop runs after the
            // assignments above, so an entry whose place is already taken replaces that pane's
            // factory.
            config.panes[entry.place] = [make = entry.make, width](SettingsWindow& window) {
                return make({.width = width, .parent = [&window] { return window.window(); }});
            };
        }
        window_ = std::make_unique<SettingsWindow>(std::move(config));
    }
    window_->show(pane);
}

}  // namespace tovra

// AppDelegate+Settings.cpp - the settings window: its panes, with the General pane's crash-report
// consent and backup commands, made on first use.
#include "app/AppDelegate.hpp"

#include <gtkmm/application.h>
#include <gtkmm/box.h>

#include "app/AppDelegate+Menus.hpp"
#include "app/FileServices.hpp"
#include "export/PrintOptionsViews.hpp"
#include "menus/CrashReports.hpp"
#include "settingswindow/GeneralSettingsPane.hpp"
#include "settingswindow/SettingsBackupPanels.hpp"
#include "settingswindow/SettingsWindow.hpp"
#include "shell/Resources.hpp"
#include "ui/GroupedForm.hpp"

namespace tovra {

namespace {

// The PDF tab: the export's print options, the same rows the PDF export asks with.
class PdfSettingsPane final : public SettingsPaneView {
public:
    explicit PdfSettingsPane(Defaults& defaults)
        : form_(SettingsWindow::paneWidth()), options_(defaults, form_), headerFooter_(defaults, form_) {}
    Gtk::Widget& widget() override { return form_.widget(); }

private:
    // Must stay declared before the two option views: members are built in declaration order, and
    // both views are constructed with this form. Destruction runs the other way, so the form also
    // goes last.
    GroupedForm form_;
    PrintOptionsView options_;
    HeaderFooterView headerFooter_;
};

}  // namespace

// The first call builds the window and later calls reuse it, so the configuration below is put
// together once. Without defaults_ or files_ the call returns and shows nothing.
void AppDelegate::showSettings(std::optional<SettingsPane> pane) {
    if (!defaults_ || !files_) return;
    if (!settingsWindow_) {
        // Set before the window exists, because the export and import hooks dereference it when
        // they run.
        backupServices_ = std::make_unique<BackupPanelServices>(BackupPanelServices{
            *defaults_, files_->alerts(), Resources::path("settings.schema.json"), kApplicationId});
        SettingsWindow::Config config;
        config.application = application_;
        config.panes[SettingsPane::general] = [this](SettingsWindow& window) {
            // Looked up once, when the pane is made, and copied into the hooks as a plain pointer.
            // If it is null then, this pane's hooks keep answering nullopt or false and starting
            // does nothing, even if menus_ comes later. If it is set, the object has to outlive
            // the hooks.
            auto* crash = menus_ ? menus_->crash.get() : nullptr;
            GeneralSettingsPane::Hooks hooks;
            hooks.crashAddress = [crash] { return crash ? crash->dsn() : std::nullopt; };
            hooks.crashConsented = [crash] { return crash && crash->consented(); };
            hooks.crashRunning = [crash] { return crash && crash->running(); };
            hooks.startCrashReports = [crash] {
                if (crash) crash->start();
            };
            // Linux has no updater, so there is no Software Update section.
            hooks.exportSettings = [this, &window] { SettingsBackupPanels::chooseExport(window.window(), *backupServices_); };
            // Like the export hook, this holds the SettingsWindow by reference and asks for its
            // window() only when run, so it must not be called after that object is gone.
            hooks.importSettings = [this, &window] { SettingsBackupPanels::chooseImport(window.window(), *backupServices_); };
            return std::make_unique<GeneralSettingsPane>(*defaults_, SettingsWindow::paneWidth(), std::move(hooks));
        };
        config.panes[SettingsPane::pdf] = [this](SettingsWindow&) { return std::make_unique<PdfSettingsPane>(*defaults_); };
        settingsWindow_ = std::make_unique<SettingsWindow>(std::move(config));
    }
    settingsWindow_->show(pane);
}

}  // namespace tovra

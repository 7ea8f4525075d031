// AppSettingsWindow.cpp - the settings window: its panes, with the General pane's crash-report
// consent and backup commands, made on first use.
#include "app/AppSettingsWindow.hpp"

#include <gtkmm/application.h>
#include <gtkmm/box.h>

#include "ai/AiServices.hpp"
#include "app/ApplicationId.hpp"
#include "app/FileServices.hpp"
#include "aisettings/AISettingsPane.hpp"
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

namespace {

// The AI tab. A key typed there and never submitted is saved whenever any window closes.
class AIPaneView final : public SettingsPaneView {
public:
    AIPaneView(Defaults& defaults, AiServices& ai, const Glib::RefPtr<Gtk::Application>& application, SettingsWindow& window)
        : pane_(defaults, ai, SettingsWindow::paneWidth(), {.window = [&window] { return window.window(); }}) {
        if (!application) return;
        for (auto* open : application->get_windows()) watch(*open);
        added_ = application->signal_window_added().connect([this](Gtk::Window* added) { watch(*added); });
    }
    ~AIPaneView() override {
        added_.disconnect();
        for (auto& connection : closes_) connection.disconnect();
    }
    Gtk::Widget& widget() override { return pane_.widget(); }
    AISettingsPane& pane() { return pane_; }

private:
    void watch(Gtk::Window& window) {
        closes_.push_back(window.signal_close_request().connect(
            [this] {
                pane_.saveKey();
                return false;
            },
            false));
    }

    AISettingsPane pane_;
    sigc::connection added_;
    std::vector<sigc::connection> closes_;
};

}  // namespace

AppSettingsWindow::AppSettingsWindow(Services services) : services_(std::move(services)) {}

AppSettingsWindow::~AppSettingsWindow() {
    // The AI tab uses the AI services, which go before the window would.
    window_.reset();
    aiPane_ = nullptr;
}

void AppSettingsWindow::saveAiKey() {
    if (aiPane_) aiPane_->saveKey();
}

void AppSettingsWindow::show(std::optional<SettingsPane> pane) {
    if (!window_) {
        backup_ = std::make_unique<BackupPanelServices>(BackupPanelServices{
            services_.defaults, services_.files.alerts(), Resources::path("settings.schema.json"), kApplicationId});
        SettingsWindow::Config config;
        config.application = services_.application;
        config.panes[SettingsPane::general] = [this](SettingsWindow& window) {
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
            config.panes[entry.place] = [make = entry.make, width](SettingsWindow& window) {
                return make({.width = width, .parent = [&window] { return window.window(); }});
            };
        }
        if (auto* ai = services_.ai)
            config.panes[SettingsPane::ai] = [this, ai](SettingsWindow& window) {
                auto view = std::make_unique<AIPaneView>(services_.defaults, *ai, services_.application, window);
                aiPane_ = &view->pane();
                return view;
            };
        window_ = std::make_unique<SettingsWindow>(std::move(config));
    }
    window_->show(pane);
}

}  // namespace tovra

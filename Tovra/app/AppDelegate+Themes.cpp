// AppDelegate+Themes.cpp - the one library of themes, the user's Themes folder, the development
// presets and the appearance, handed to every window.
#include <gtkmm/settings.h>

#include "app/AppDelegate.hpp"
#include "app/AppEditors.hpp"
#include "app/ApplicationWindows.hpp"
#include "appearance/AppearanceFeature.hpp"
#include "appearance/AppearanceSettingsPane.hpp"
#include "appearance/TypographyPopover.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "platform/MainQueue.hpp"
#include "settings/Defaults.hpp"
#include "settingswindow/SettingsPane.hpp"
#include "settingswindow/SettingsWindow.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/ThemeReload.hpp"
#include "themes/ThemeServices.hpp"
#include "themes/ThemeTarget.hpp"
#include "themes/UserThemes.hpp"

namespace tovra {

namespace {

/// GTK follows no desktop colour scheme of its own here, and the pages' `prefers-color-scheme`
/// follows this property: it is set from the appearance always. Only a change is written: every
/// write reloads GTK's whole theme, the value it already has too.
void applyAppearance(bool dark) {
    const auto settings = Gtk::Settings::get_default();
    if (settings && settings->property_gtk_application_prefer_dark_theme().get_value() != dark)
        settings->property_gtk_application_prefer_dark_theme() = dark;
}

/// The Appearance pane as the settings window keeps it.
class AppearancePaneView final : public SettingsPaneView {
public:
    explicit AppearancePaneView(AppearanceSettingsPane::Services services)
        : pane_(std::move(services), SettingsWindow::paneWidth()) {}
    Gtk::Widget& widget() override { return pane_.widget(); }

private:
    AppearanceSettingsPane pane_;
};

}  // namespace

struct AppDelegate::Themes {
    using Targets = std::function<std::vector<std::shared_ptr<ThemeTarget>>()>;

    Themes(Defaults& defaults, Scheduler& scheduler, const MainQueue& mainQueue, const Targets& targets)
        : appearance(defaults),
          library(defaults, ThemeLibrary::readFolder(ThemeLibrary::builtInFolder())),
          reload(ThemeReload::buildSource(), ThemeReload::Services{defaults, scheduler, targets}),
          user(UserThemes::standardFolder(), UserThemes::Services{mainQueue, scheduler, library, targets}) {}

    AppearanceService appearance;
    ThemeLibrary library;
    ThemeReload reload;
    UserThemes user;
    ThemeServices services{library, user, reload, appearance};
    /// Made with the first window's services; goes before the objects it reads.
    std::unique_ptr<TypographyPopover> typography;
};

void AppDelegate::startThemes() {
    // The pages of every window, front to back; each decides whether it is attached.
    auto targets = [this] {
        std::vector<std::shared_ptr<ThemeTarget>> list;
        for (const auto& window : windows_->frontToBack()) {
            const auto editor = editorOf(window);
            auto* feature = editor ? editor->feature<AppearanceFeature>() : nullptr;
            if (feature) list.push_back(std::static_pointer_cast<AppearanceFeature>(feature->shared_from_this()));
        }
        return list;
    };
    themes_.reset(new Themes(*defaults_, *scheduler_, *mainQueue_, targets));
    themes_->appearance.changed().connect([this] { applyAppearance(themes_->appearance.dark()); });
    themes_->appearance.start();
    applyAppearance(themes_->appearance.dark());
}

void AppDelegate::ThemesDeleter::operator()(Themes* themes) const { delete themes; }

void AppDelegate::watchThemes() {
    themes_->reload.start();
    themes_->user.start();
}

AppearanceService& AppDelegate::appearance() { return themes_->appearance; }

std::function<std::string(const Defaults&)> AppDelegate::themeLookup() const { return themes_->library.lookup(); }

const ThemeLibrary& AppDelegate::themeLibrary() const { return themes_->library; }

void AppDelegate::addThemes(EditorServices& editors) {
    editors.themes = &themes_->services;
    if (!themes_->typography)
        themes_->typography = std::make_unique<TypographyPopover>(
            ThemeViews{*defaults_, themes_->library, themes_->user.changed(), themes_->appearance},
            [this] { showSettings(SettingsPane::appearance); });
    editors.hooks.showTypography = [this](WindowContext& editor) { themes_->typography->toggle(editor); };
}

std::unique_ptr<SettingsPaneView> AppDelegate::makeAppearancePane(SettingsWindow& window) {
    return std::make_unique<AppearancePaneView>(AppearanceSettingsPane::Services{
        ThemeViews{*defaults_, themes_->library, themes_->user.changed(), themes_->appearance}, themes_->user,
        *scheduler_, [&window] { return window.window(); }});
}

}  // namespace tovra

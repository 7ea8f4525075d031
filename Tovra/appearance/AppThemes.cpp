// AppThemes.cpp - the one library of themes, the user's Themes folder, the development presets
// and the appearance, handed to every window.
#include "appearance/AppThemes.hpp"

#include <gtkmm/settings.h>

#include "appearance/TypographyPopover.hpp"
#include "editor/EditorServices.hpp"
#include "themes/ThemeTarget.hpp"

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

}  // namespace

AppThemes::AppThemes(Services services)
    : services_(std::move(services)),
      appearance_(services_.defaults),
      library_(services_.defaults, ThemeLibrary::readFolder(ThemeLibrary::builtInFolder())),
      reload_(ThemeReload::buildSource(),
              ThemeReload::Services{services_.defaults, services_.scheduler, services_.targets}),
      user_(UserThemes::standardFolder(),
            UserThemes::Services{services_.mainQueue, services_.scheduler, library_, services_.targets}) {
    appearance_.changed().connect([this] { applyAppearance(appearance_.dark()); });
    appearance_.start();
    applyAppearance(appearance_.dark());
}

AppThemes::~AppThemes() = default;

void AppThemes::watch() {
    reload_.start();
    user_.start();
}

ThemeViews AppThemes::views() { return ThemeViews{services_.defaults, library_, user_.changed(), appearance_}; }

void AppThemes::addTo(EditorServices& editors) {
    editors.themes = &themeServices_;
    if (!typography_) typography_ = std::make_unique<TypographyPopover>(views(), services_.showAppearanceSettings);
    typographyOffer_ = WindowOffers::hold<TypographyPanel>(editors.offers, *typography_);
}

}  // namespace tovra

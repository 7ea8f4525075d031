// ThemeViews.hpp - what the theme and typography views read and follow: the settings, the
// themes, the user themes' changes and the appearance.
#pragma once

#include <sigc++/signal.h>

namespace tovra {

class AppearanceService;
class Defaults;
class ThemeLibrary;

struct ThemeViews {
    Defaults& defaults;
    const ThemeLibrary& library;
    /// A page accepted new user themes: the theme lists are taken again.
    sigc::signal<void()>& userThemesChanged;
    AppearanceService& appearance;
};

}  // namespace tovra

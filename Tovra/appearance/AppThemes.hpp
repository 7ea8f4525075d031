// AppThemes.hpp - the application's one library of themes, the user's Themes folder, the
// development presets and the appearance, handed to every window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appearance/ThemeViews.hpp"
#include "editor/WindowOffers.hpp"
#include "themes/AbsentFonts.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/ThemeReload.hpp"
#include "themes/ThemeServices.hpp"
#include "themes/UserThemes.hpp"

namespace tovra {

class Defaults;
class MainQueue;
class Scheduler;
class ThemeTarget;
class TypographyPopover;
struct EditorServices;

/// Main thread only; one for the application, made at start-up once the settings are read.
class AppThemes {
public:
    struct Services {
        Defaults& defaults;
        Scheduler& scheduler;
        const MainQueue& mainQueue;
        /// The pages of every window, front to back; each decides whether it is attached.
        std::function<std::vector<std::shared_ptr<ThemeTarget>>()> targets;
        /// Opens the settings window on its Appearance tab.
        std::function<void()> showAppearanceSettings;
    };

    /// Makes the themes and the appearance, starts the appearance, and sets GTK's dark style
    /// from it, now and at each change.
    explicit AppThemes(Services services);
    ~AppThemes();
    AppThemes(const AppThemes&) = delete;
    AppThemes& operator=(const AppThemes&) = delete;

    /// The presets watch, then the Themes folder's read and watch.
    void watch();
    /// The themes and the typography popover, for every window.
    void addTo(EditorServices& editors);

    /// The id of the theme in force, for the editor settings.
    std::function<std::string(const Defaults&)> lookup() const { return library_.lookup(); }
    /// The built-in and the user themes.
    const ThemeLibrary& library() const noexcept { return library_; }
    AppearanceService& appearance() noexcept { return appearance_; }
    UserThemes& user() noexcept { return user_; }
    /// What the theme views read and follow.
    ThemeViews views();

private:
    Services services_;
    AppearanceService appearance_;
    ThemeLibrary library_;
    ThemeReload reload_;
    UserThemes user_;
    /// The built-in themes' families this machine lacks, which pages leave out of their stacks.
    AbsentFonts absentFonts_{AbsentFonts::namedBy(library_.builtInFiles())};
    ThemeServices themeServices_{library_, user_, reload_, appearance_, absentFonts_};
    /// Made with the first window's services; goes before the objects it reads.
    std::unique_ptr<TypographyPopover> typography_;
    WindowOffers::Offer typographyOffer_;
};

}  // namespace tovra

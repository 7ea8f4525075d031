// AppearanceSettingsPane.hpp - the settings window's Appearance tab: light or dark, the theme
// and the theme in dark mode, the user themes' folder, a new theme, the import of another
// editor's theme and the problems of the theme files; then the text options.
#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appearance/ThemeImport.hpp"
#include "appearance/ThemeViews.hpp"
#include "themes/Theme.hpp"

namespace Gtk {
class Box;
class Button;
class DropDown;
class Label;
class StringList;
class Window;
}  // namespace Gtk

namespace tovra {

class FormSection;
class GroupedForm;
class Scheduler;
class Segments;
class ThemePicker;
class UserThemes;

/// Main thread only. Made once by the settings window; its widgets belong to the window.
class AppearanceSettingsPane final {
public:
    struct Services {
        ThemeViews views;
        UserThemes& user;
        Scheduler& scheduler;
        /// The window the import's chooser and dialogs show on.
        std::function<Gtk::Window*()> window;
        /// The conversion script and base theme; the installed ones when empty.
        std::filesystem::path importScript{};
        std::filesystem::path importBase{};
    };

    AppearanceSettingsPane(Services services, int width);
    ~AppearanceSettingsPane();
    AppearanceSettingsPane(const AppearanceSettingsPane&) = delete;
    AppearanceSettingsPane& operator=(const AppearanceSettingsPane&) = delete;

    Gtk::Widget& widget();

    // For tests.
    Segments& appearanceRow() const noexcept { return *appearance_; }
    ThemePicker& picker() const noexcept { return *picker_; }
    /// "Same Theme", a separator, then the themes.
    Gtk::DropDown& darkTheme() const noexcept { return *darkTheme_; }
    const std::vector<Theme>& themes() const noexcept { return themes_; }
    Gtk::Button& newThemeButton() const noexcept { return *newTheme_; }
    Gtk::Button& openFolderButton() const noexcept { return *openFolder_; }
    Gtk::Button& importButton() const noexcept { return *import_; }
    /// The problem rows' texts, as shown.
    std::vector<std::string> problems() const;
    ThemeImport& themeImport() noexcept { return *themeImport_; }

    /// The dark-mode list's position of the separator.
    static constexpr unsigned kSeparator = 1;

private:
    void refresh();
    void showDarkTheme();
    void newTheme();
    void openFolder();

    Services services_;
    std::unique_ptr<GroupedForm> form_;
    std::unique_ptr<ThemeImport> themeImport_;
    Segments* appearance_ = nullptr;
    ThemePicker* picker_ = nullptr;
    Gtk::DropDown* darkTheme_ = nullptr;
    Glib::RefPtr<Gtk::StringList> darkItems_;
    Gtk::Button* newTheme_ = nullptr;
    Gtk::Button* openFolder_ = nullptr;
    Gtk::Button* import_ = nullptr;
    Gtk::Box* problemRow_ = nullptr;
    Gtk::Box* problemList_ = nullptr;
    std::vector<Theme> themes_;
    bool showing_ = false;
    sigc::connection userChanges_;
    sigc::connection settingChanges_;
};

}  // namespace tovra

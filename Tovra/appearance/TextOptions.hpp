// TextOptions.hpp - four pickers that override the theme's text: font, size, line spacing and
// line length, each bound to its setting.
#pragma once

#include <gtkmm/grid.h>
#include <sigc++/connection.h>

#include "appearance/ThemeViews.hpp"

namespace Gtk {
class DropDown;
}

namespace tovra {

/// Main thread only; owned by the widget tree.
class TextOptions final : public Gtk::Grid {
public:
    explicit TextOptions(const ThemeViews& views);
    ~TextOptions() override;

    Gtk::DropDown& font() const { return *font_; }
    Gtk::DropDown& size() const { return *size_; }
    Gtk::DropDown& lineHeight() const { return *lineHeight_; }
    Gtk::DropDown& lineLength() const { return *lineLength_; }

private:
    /// The first size item names the size of the theme shown now.
    void showThemeSize();

    ThemeViews views_;
    Gtk::DropDown* font_ = nullptr;
    Gtk::DropDown* size_ = nullptr;
    Gtk::DropDown* lineHeight_ = nullptr;
    Gtk::DropDown* lineLength_ = nullptr;
    sigc::connection settingChanges_;
    sigc::connection userChanges_;
    sigc::connection appearanceChanges_;
};

}  // namespace tovra

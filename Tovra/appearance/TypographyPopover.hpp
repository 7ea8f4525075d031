// TypographyPopover.hpp - the one typography popover of the application: text size, compact
// theme tiles, font, line spacing and line length, a way back to the theme's text and the way
// to the Appearance settings. It opens at the window's typography button, or near the top right
// of the window when the toolbar does not show that button.
#pragma once

#include <functional>
#include <memory>

#include <sigc++/connection.h>

#include "appearance/ThemeViews.hpp"
#include "editor/TypographyPanel.hpp"

namespace Gtk {
class Button;
class Label;
class Popover;
class Widget;
}  // namespace Gtk

namespace tovra {

class Segments;
class ThemePicker;
class WindowContext;

/// Main thread only; one for the application, kept until it ends.
class TypographyPopover final : public TypographyPanel {
public:
    /// The right edge of the content to the fallback anchor.
    static constexpr int kFallbackInset = 60;
    static constexpr int kWidth = 380;

    /// `showSettings` opens the settings window on its Appearance tab.
    TypographyPopover(const ThemeViews& views, std::function<void()> showSettings);
    ~TypographyPopover();
    TypographyPopover(const TypographyPopover&) = delete;
    TypographyPopover& operator=(const TypographyPopover&) = delete;

    /// Closes the popover when it shows, in whatever window; else opens it for `editor`'s window.
    void toggle(WindowContext& editor) override;
    bool shown() const;

    /// The popover and its controls; built on first use.
    Gtk::Popover& popover();
    Gtk::Button& smaller();
    Gtk::Button& larger();
    Gtk::Label& sizeLabel();
    Gtk::Button& useThemeText();
    Gtk::Button& settings();
    ThemePicker& picker();
    Segments& fonts();
    Segments& lineHeights();
    Segments& lineLengths();

private:
    struct Widgets;
    void build();
    Widgets& built();
    void refresh();
    void attachTo(Gtk::Widget& anchor);
    void detach();

    ThemeViews views_;
    std::function<void()> showSettings_;
    std::unique_ptr<Widgets> widgets_;
    sigc::connection settingChanges_;
    sigc::connection userChanges_;
    sigc::connection appearanceChanges_;
    sigc::connection anchorGone_;
};

}  // namespace tovra

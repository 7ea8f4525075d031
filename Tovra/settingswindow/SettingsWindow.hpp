// SettingsWindow.hpp - the application's one settings window: a row of tabs in the title bar
// over the panes, made on first show and kept until the application ends.
#pragma once

#include <glibmm/refptr.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ui/SettingsPaneView.hpp"

namespace Gtk {
class Application;
class Stack;
class ToggleButton;
class Widget;
class Window;
}  // namespace Gtk

namespace tovra {

class SettingsWindow;

class SettingsWindow final {
public:
    struct Tab {
        const char* title;  // English; shown localised
        const char* icon;   // a freedesktop icon name
    };
    /// The tabs in order, by `SettingsPane`.
    static const std::array<Tab, kSettingsPaneCount>& tabs();

    /// Makes one pane, once, when the window builds its tabs; the window is there for the
    /// pane's choosers and dialogs.
    using PaneFactory = std::function<std::unique_ptr<SettingsPaneView>(SettingsWindow&)>;

    struct Config {
        /// The window joins it; none in tests.
        Glib::RefPtr<Gtk::Application> application;
        /// A pane without a factory is an empty form.
        std::map<SettingsPane, PaneFactory> panes;
    };

    explicit SettingsWindow(Config config);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    /// Selects `pane` (none: the tab selected last, General at first) and brings the window to
    /// the front. A window off screen is sized to the selected pane first; one on screen only
    /// changes tab.
    void show(std::optional<SettingsPane> pane = std::nullopt);

    /// The window, once the first show made it; null before.
    Gtk::Window* window() const noexcept;
    SettingsPane selected() const noexcept { return selected_; }

    /// The width of every pane: the tab titles measured at the small font size, each at least
    /// 32 pixels plus 34, plus 48; at least 680. Measured once.
    static int paneWidth();
    /// The same from the titles' widths in pixels.
    static int paneWidthFor(const std::vector<double>& titleWidths);

private:
    void build();
    void select(SettingsPane pane);

    Config config_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::Stack* stack_ = nullptr;
    std::vector<Gtk::ToggleButton*> buttons_;
    std::vector<std::unique_ptr<SettingsPaneView>> panes_;
    SettingsPane selected_ = SettingsPane::general;
    bool selecting_ = false;
};

}  // namespace tovra

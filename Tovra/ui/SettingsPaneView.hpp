// SettingsPaneView.hpp - the settings window's tabs by their place in the row, and a pane as the
// window keeps it, so that a subsystem can make its own panes without the window.
#pragma once

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace tovra {

enum class SettingsPane : int { general, appearance, editor, markdown, code, math, images, files, export_, pdf, ai };

inline constexpr int kSettingsPaneCount = 11;

/// A pane's content as the window keeps it: its widget and whatever keeps that working.
class SettingsPaneView {
public:
    virtual ~SettingsPaneView() = default;
    virtual Gtk::Widget& widget() = 0;
};

/// What the settings window makes a pane with: the width of every pane, and the window for the
/// pane's choosers and dialogs (null before it shows), which lives as long as the pane.
struct SettingsPaneHost {
    int width;
    std::function<Gtk::Window*()> parent;
};

/// Makes a pane, once, when the settings window builds its tabs.
using SettingsPaneMaker = std::function<std::unique_ptr<SettingsPaneView>(const SettingsPaneHost& host)>;

/// A pane and the tab it fills.
struct SettingsPaneEntry {
    SettingsPane place;
    SettingsPaneMaker make;
};

}  // namespace tovra

// ScreenHeight.hpp - the height a settings pane may take: its content's, but never more than
// 620 pixels nor the room the screen leaves under the settings window's title bar.
#pragma once

#include <optional>

#include "ui/WindowPlacement.hpp"

namespace Gtk {
class ScrolledWindow;
class Widget;
}  // namespace Gtk

namespace tovra {

/// The widget name of the settings window, by which a pane's cap finds its title bar.
inline constexpr const char* kSettingsWindowName = "TovraSettings";
/// No pane is taller than this.
inline constexpr int kPaneHeightCap = 620;
/// The title bar's height assumed while there is no settings window to measure.
inline constexpr int kAssumedChrome = 90;
/// The screen assumed when there is no monitor at all.
inline constexpr int kNoMonitorSide = 800;

namespace ScreenHeight {

/// The room for a pane: from the top of `area` (the monitor's work area, or its whole geometry
/// where the system tells no work area; none: an 800 × 800 screen), or from the settings
/// window's `top` edge when that lies lower, to the area's bottom, less the settings window's
/// title bar (none: 90 pixels, as before that window exists).
int room(const std::optional<ScreenArea>& area, const std::optional<int>& chrome,
         const std::optional<int>& top = std::nullopt);
/// The height shown for content `natural` pixels high: min(620, room, natural).
int capped(int natural, int room);

/// The room where `widget` would show now: the monitor of the settings window once it has one,
/// else the display's first; the settings window's title bar once that window exists, and its
/// top edge while it is on screen where it was placed.
int roomFor(const Gtk::Widget& widget);

/// A scrolled pane around `content` whose height is the capped natural height of the content;
/// taller content scrolls. The widget tree owns it.
Gtk::ScrolledWindow& wrap(Gtk::Widget& content);

}  // namespace ScreenHeight
}  // namespace tovra

// WindowPlacement.hpp - where windows open: no larger than the work area of their monitor, and
// for the windows that ask for it, centred on that work area each time they show. GTK 4 has no
// call to place a window; on X11 the window is moved once the window manager has put it, and
// elsewhere the compositor places it.
#pragma once

#include <optional>

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GdkMonitor GdkMonitor;

namespace Gtk {
class Window;
}  // namespace Gtk

namespace tovra {

/// A rectangle of the screen, in GTK's pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenArea&) const = default;
};

namespace WindowPlacement {

/// The rectangle a window `width` × `height` takes centred in `area`: no larger than the area,
/// so that it lies wholly inside.
ScreenArea centred(int width, int height, const ScreenArea& area);

/// The work area of `monitor`: the monitor less its panels where the system tells them (X11),
/// else its whole geometry; none without a monitor.
std::optional<ScreenArea> workArea(GdkMonitor* monitor);

/// The work area of the display's first monitor; none without one.
std::optional<ScreenArea> firstWorkArea(GdkDisplay* display);

/// The work area `window` shows in: its monitor's once it is on screen; before, the monitor of
/// the application's active window, else the display's first.
std::optional<ScreenArea> workAreaFor(const Gtk::Window& window);

/// Sets the size `window` opens at to `width` × `height`, each no larger than its work area.
void setDefaultSize(Gtk::Window& window, int width, int height);

/// From now on, each time `window` shows it is centred on its work area, made smaller first when
/// a resizable window would not fit. Only on X11; elsewhere the compositor places it.
void centreOnScreen(Gtk::Window& window);

/// Where `window`'s frame lies on the screen, its decorations and border included and GTK's
/// shadows not, in the work areas' coordinates, once centreOnScreen placed it; none before,
/// while it is hidden, and where the system does not tell where windows are.
std::optional<ScreenArea> frame(const Gtk::Window& window);

}  // namespace WindowPlacement
}  // namespace tovra

// ScreenFrames.hpp - where shown windows lie on an X server, read from the server itself: the
// frame the window manager put around a window (or the window alone without one), and a resize
// asked from outside, as a user's drag through the window manager does. Tests that include it
// link x11.
#pragma once

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>

#include "ui/WindowPlacement.hpp"

namespace tovra::test {

/// The outermost window of `window` below the root, the window manager's frame, in the root's
/// coordinates; none while it is not viewable.
inline std::optional<ScreenArea> managedFrame(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    GdkDisplay* gdkDisplay = gdk_surface_get_display(surface);
    Display* display = gdk_x11_display_get_xdisplay(gdkDisplay);
    // The window manager may take its frame away between two of these requests.
    gdk_x11_display_error_trap_push(gdkDisplay);
    ::Window outer = gdk_x11_surface_get_xid(surface);
    bool known = true;
    for (;;) {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        known = XQueryTree(display, outer, &root, &parent, &children, &count);
        if (children) XFree(children);
        if (!known || parent == root || parent == 0) break;
        outer = parent;
    }
    XWindowAttributes attributes{};
    known = known && XGetWindowAttributes(display, outer, &attributes);
    if (gdk_x11_display_error_trap_pop(gdkDisplay) || !known || attributes.map_state != IsViewable) return std::nullopt;
    return ScreenArea{attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
                      attributes.height + 2 * attributes.border_width};
}

/// The root window's size: the screen.
inline ScreenArea screenArea() {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    return {0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
}

/// Whether `inner` lies wholly inside `outer`.
inline bool within(const ScreenArea& inner, const ScreenArea& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

/// Whether `inner` lies in the middle of `outer`, give or take a pixel of rounding.
inline bool centredIn(const ScreenArea& inner, const ScreenArea& outer) {
    const int left = inner.x - outer.x, right = outer.x + outer.width - inner.x - inner.width;
    const int top = inner.y - outer.y, bottom = outer.y + outer.height - inner.y - inner.height;
    return std::abs(left - right) <= 1 && std::abs(top - bottom) <= 1;
}

/// Asks for `window` to take `width` × `height` screen pixels, as a drag of its edge does.
inline void resizeFromOutside(GtkWindow* window, int width, int height) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XResizeWindow(display, gdk_x11_surface_get_xid(surface), static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XFlush(display);
}

/// Asks for `window`'s frame to move to `x`, `y` of the screen, as a drag of its title bar does.
inline void moveFromOutside(GtkWindow* window, int x, int y) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    XMoveWindow(display, gdk_x11_surface_get_xid(surface), x, y);
    XFlush(display);
}

}  // namespace tovra::test

#include "testing/XlibMacrosOff.hpp"

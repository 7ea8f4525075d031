// PopoverPlacement.hpp - where a shown popover stands on the screen, read from the X server, and
// whether it points at the spot of a page it was asked for. Tests that include it link x11 and xtst.
#pragma once

#include <gtkmm.h>

#include <cmath>
#include <tuple>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/MainLoop.hpp"
// Xlib through it, its macros gone again after.
#include "testing/XTestInput.hpp"

namespace tovra::test {

/// The top-left corner of `widget` on the screen, read from the X server.
inline std::pair<double, double> onScreen(Gtk::Widget& widget) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    GdkSurface* surface = gtk_native_get_surface(native);
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    double wx = 0, wy = 0;
    gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(native), 0, 0, &wx, &wy);
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int rx = 0, ry = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), 0, 0, &rx, &ry, &child);
    return {rx + sx + wx, ry + sy + wy};
}

/// Waits until `popover` points at `rect` ({x, y, width, height} in page pixels) of `page`
/// shown at `zoom`: the arrow's tip at the rect's bottom edge, the popover across its middle.
/// A popover is placed a frame or two after it shows, so the places are read until they fit.
inline ::testing::AssertionResult pointsAt(Gtk::Popover& popover, Gtk::Widget& page, const nlohmann::json& rect,
                                           double zoom) {
    const auto [pageX, pageY] = onScreen(page);
    const double bottom = pageY + zoom * (rect.value("y", 0.0) + rect.value("height", 0.0));
    const double middle = pageX + zoom * (rect.value("x", 0.0) + rect.value("width", 0.0) / 2);
    double top = 0, left = 0;
    const bool placed = pumpUntil([&] {
        std::tie(left, top) = onScreen(popover);
        return std::abs(top - bottom) <= 2 && left < middle && middle < left + popover.get_width();
    });
    if (placed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "top " << top << " for " << bottom << ", left " << left << " width "
                                         << popover.get_width() << " for " << middle;
}

}  // namespace tovra::test

// XTestInput.hpp - real pointer and key input sent through the X server's test extension, for
// tests of shown windows. Tests that include it link x11 and xtst.
#pragma once

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

#include <cctype>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace tovra::test {

/// Whether GDK draws on an X server, which the test extension can reach.
inline bool onXServer() { return GDK_IS_X11_DISPLAY(gdk_display_get_default()); }

/// Moves the pointer to `point`, in the coordinates of `widget`, a widget of a shown window.
inline bool movePointerTo(GtkWidget* widget, graphene_point_t point) {
    GtkNative* native = gtk_widget_get_native(widget);
    graphene_point_t inNative;
    if (!native || !gtk_widget_compute_point(widget, GTK_WIDGET(native), &point, &inNative)) return false;
    double offsetX = 0;
    double offsetY = 0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const Window surface = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, surface, DefaultRootWindow(display), static_cast<int>(inNative.x + offsetX),
                          static_cast<int>(inNative.y + offsetY), &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
    return true;
}

/// Gives the keyboard to the mapped window of `surface`, as no window manager does in the tests.
inline void giveKeyboard(GdkSurface* surface) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XSetInputFocus(display, gdk_x11_surface_get_xid(surface), RevertToParent, CurrentTime);
    XFlush(display);
}

/// Presses and releases pointer button `button` where the pointer is.
inline void clickButton(unsigned int button) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XTestFakeButtonEvent(display, button, 1, CurrentTime);
    XTestFakeButtonEvent(display, button, 0, CurrentTime);
    XFlush(display);
}

/// Presses `keys` in order (modifiers first) and releases them in reverse, as one chord.
inline void pressChord(std::initializer_list<KeySym> keys) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    for (const auto key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), 1, CurrentTime);
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *key), 0, CurrentTime);
    XFlush(display);
}

/// Types `text` (ASCII letters and spaces) as fast as the server takes the keys: a press and a
/// release each, capitals under Shift.
inline void typeKeys(std::string_view text) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    for (const char c : text) {
        // Latin-1 keysyms are the characters' own codes.
        const KeyCode key = XKeysymToKeycode(display, static_cast<KeySym>(std::tolower(static_cast<unsigned char>(c))));
        const bool capital = std::isupper(static_cast<unsigned char>(c));
        if (capital) XTestFakeKeyEvent(display, shift, 1, CurrentTime);
        XTestFakeKeyEvent(display, key, 1, CurrentTime);
        XTestFakeKeyEvent(display, key, 0, CurrentTime);
        if (capital) XTestFakeKeyEvent(display, shift, 0, CurrentTime);
    }
    XFlush(display);
}

}  // namespace tovra::test

#include "testing/XlibMacrosOff.hpp"

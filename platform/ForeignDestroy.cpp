// ForeignDestroy.cpp
#include "platform/ForeignDestroy.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>

#include <X11/Xlib.h>
#endif

namespace tovra::ForeignDestroy {

#ifdef GDK_WINDOWING_X11
namespace {

// The window of ours whose X window is `xid`, or null.
GtkWindow* windowOf(Window xid) {
    GListModel* windows = gtk_window_get_toplevels();
    GtkWindow* found = nullptr;
    for (guint i = 0; !found && i < g_list_model_get_n_items(windows); ++i) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
        if (surface && GDK_IS_X11_SURFACE(surface) && !gdk_surface_is_destroyed(surface) &&
            gdk_x11_surface_get_xid(surface) == xid)
            found = window;
        g_object_unref(window);
    }
    return found;
}

// GDK of this version asserts when it learns that a surface of its own went away, and so ends
// the process. The window is closed as by the window manager's close button instead, and one
// that stays is unrealized, so that GDK lets go of the X window the ordinary way; one that
// stays open gets a new X window.
gboolean destroyed(GdkX11Display*, const XEvent* event, gpointer) {
    if (event->type != DestroyNotify || event->xdestroywindow.event != event->xdestroywindow.window) return FALSE;
    GtkWindow* window = windowOf(event->xdestroywindow.window);
    if (!window) return FALSE;
    g_message("x11: window 0x%lx destroyed by another program: closed", event->xdestroywindow.window);
    g_object_ref(window);
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) {
            auto* window = static_cast<GtkWindow*>(data);
            auto* widget = GTK_WIDGET(window);
            gtk_window_close(window);
            // Still there (kept hidden, or the close was refused): GDK lets go of the X window.
            if (!gtk_widget_get_realized(widget)) return G_SOURCE_REMOVE;
            const bool shown = gtk_widget_get_visible(widget);
            gtk_widget_set_visible(widget, false);
            gtk_widget_unrealize(widget);
            if (shown) gtk_widget_set_visible(widget, true);
            return G_SOURCE_REMOVE;
        },
        window, g_object_unref);
    return TRUE;
}

}  // namespace
#endif

void tolerate() {
#ifdef GDK_WINDOWING_X11
    static bool tolerating = false;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display) || tolerating) return;
    tolerating = true;
    // GDK ends the process on an X error that none of its traps covers. Requests on a window
    // another program destroyed fail before GDK hears of the destruction, and may be answered
    // while GDK has a trap of its own in place, which bypasses any handler set beside GDK's.
    // One trap that is never popped covers them all; GDK's own traps still see their errors.
    gdk_x11_display_error_trap_push(display);
    g_signal_connect(display, "xevent", G_CALLBACK(destroyed), nullptr);
#endif
}

}  // namespace tovra::ForeignDestroy

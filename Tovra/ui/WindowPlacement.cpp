// WindowPlacement.cpp - work areas from GDK; on X11 a window centred when its MapNotify comes,
// which is when the window manager has framed and placed it and will take a move.
#include "ui/WindowPlacement.hpp"

#include <gtkmm/window.h>

#include <algorithm>
#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#endif

namespace tovra::WindowPlacement {

namespace {

GdkMonitor* firstMonitor(GdkDisplay* display) {
    if (!display) return nullptr;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (!monitors || g_list_model_get_n_items(monitors) == 0) return nullptr;
    // The list holds the monitor; we only look at it.
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    g_object_unref(monitor);
    return monitor;
}

GdkMonitor* monitorOf(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !gdk_surface_get_mapped(surface)) return nullptr;
    return gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface);
}

/// The monitor the user works on: that of the application's active window when it is another
/// one (the window `window` was opened from), else `window`'s own once it shows.
GdkMonitor* monitorFor(GtkWindow* window) {
    GListModel* toplevels = gtk_window_get_toplevels();
    GdkMonitor* found = nullptr;
    for (guint i = 0; !found && i < g_list_model_get_n_items(toplevels); ++i) {
        auto* other = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (other != window && gtk_window_is_active(other)) found = monitorOf(other);
        g_object_unref(other);
    }
    if (!found) found = monitorOf(window);
    return found ? found : firstMonitor(gtk_widget_get_display(GTK_WIDGET(window)));
}

#ifdef GDK_WINDOWING_X11

constexpr const char* kPlacementData = "tovra-window-placement";

/// Widths around what a window draws, as the window manager (its decorations) or GTK (its
/// shadows) tell them in a property of four cardinals: left, right, top, bottom.
struct Edges {
    int left = 0, right = 0, top = 0, bottom = 0;
};

Edges edgesOf(GdkDisplay* display, Window xid, const char* property) {
    Display* xdisplay = gdk_x11_display_get_xdisplay(GDK_X11_DISPLAY(display));
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Edges edges;
    if (XGetWindowProperty(xdisplay, xid, gdk_x11_get_xatom_by_name_for_display(display, property), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && count == 4) {
        const auto* values = reinterpret_cast<const long*>(data);
        edges = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                 static_cast<int>(values[3])};
    }
    if (data) XFree(data);
    return edges;
}

/// A centred window's state; the window owns it.
struct Placement {
    GtkWindow* window = nullptr;
    GdkDisplay* display = nullptr;
    gulong mapped = 0;
    // Until the first frame after it showed: its frame clock; the size it was centred at.
    GdkFrameClock* clock = nullptr;
    gulong painted = 0;
    int width = 0, height = 0;
    bool placed = false;
};

GdkSurface* x11SurfaceOf(GtkWindow* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    return surface && GDK_IS_X11_SURFACE(surface) ? surface : nullptr;
}

/// A frame `width` × `height` around an X window of that size: less GTK's shadows, with the
/// window manager's decorations.
ScreenArea framed(int x, int y, int width, int height, const Edges& decorations, const Edges& shadow) {
    return {x + shadow.left - decorations.left, y + shadow.top - decorations.top,
            width - shadow.left - shadow.right + decorations.left + decorations.right,
            height - shadow.top - shadow.bottom + decorations.top + decorations.bottom};
}

/// Centres the window for the size GTK gave its surface, which X may not have taken yet.
void place(Placement& placement, GdkSurface* surface) {
    const auto area = workArea(monitorFor(placement.window));
    if (!area) return;
    GdkDisplay* display = placement.display;
    const Window xid = gdk_x11_surface_get_xid(surface);
    // X counts in the screen's pixels, GDK in scaled ones.
    const int scale = std::max(1, gdk_surface_get_scale_factor(surface));
    placement.width = gdk_surface_get_width(surface);
    placement.height = gdk_surface_get_height(surface);
    gdk_x11_display_error_trap_push(display);
    const Edges decorations = edgesOf(display, xid, "_NET_FRAME_EXTENTS");
    const Edges shadow = edgesOf(display, xid, "_GTK_FRAME_EXTENTS");
    const ScreenArea shown = framed(0, 0, placement.width * scale, placement.height * scale, decorations, shadow);
    const ScreenArea screen{area->x * scale, area->y * scale, area->width * scale, area->height * scale};
    if (gtk_window_get_resizable(placement.window) && (shown.width > screen.width || shown.height > screen.height)) {
        // GTK keeps a resizable window's size as its default size.
        int width = 0, height = 0;
        gtk_window_get_default_size(placement.window, &width, &height);
        if (width <= 0) width = gtk_widget_get_width(GTK_WIDGET(placement.window));
        if (height <= 0) height = gtk_widget_get_height(GTK_WIDGET(placement.window));
        gtk_window_set_default_size(placement.window, std::max(1, width - std::max(0, shown.width - screen.width) / scale),
                                    std::max(1, height - std::max(0, shown.height - screen.height) / scale));
    }
    const ScreenArea target = centred(shown.width, shown.height, screen);
    // A move puts the corner of the window manager's frame there (north-west gravity); GTK's
    // shadows lie outside what shows.
    XMoveWindow(gdk_x11_display_get_xdisplay(GDK_X11_DISPLAY(display)), xid, target.x - shadow.left,
                target.y - shadow.top);
    gdk_x11_display_error_trap_pop_ignored(display);
    placement.placed = true;
}

void stopSettling(Placement& placement) {
    if (!placement.clock) return;
    g_signal_handler_disconnect(placement.clock, placement.painted);
    g_clear_object(&placement.clock);
    placement.painted = 0;
}

/// Whether a window sized by its content has not yet the size the content asks for: GTK asked
/// X for another size, which a busy server may answer only frames later.
bool resizePending(GtkWindow* window) {
    if (gtk_window_get_resizable(window)) return false;
    auto* widget = GTK_WIDGET(window);
    // A measure counts the window's margin, border and padding; its height does not.
    GtkBorder margin{}, border{}, padding{};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    gtk_style_context_get_margin(style, &margin);
    gtk_style_context_get_border(style, &border);
    gtk_style_context_get_padding(style, &padding);
    G_GNUC_END_IGNORE_DEPRECATIONS
    const int across = margin.left + margin.right + border.left + border.right + padding.left + padding.right;
    const int down = margin.top + margin.bottom + border.top + border.bottom + padding.top + padding.bottom;
    int minimum = 0, height = 0;
    gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(widget) + across, &minimum, &height,
                       nullptr, nullptr);
    return height != gtk_widget_get_height(widget) + down;
}

/// A window may take its size in the frames after it showed, as its content measures itself
/// anew for the screen: it is centred again for each size it takes until it has the one its
/// content asks for.
void onPainted(GdkFrameClock*, gpointer data) {
    auto& placement = *static_cast<Placement*>(data);
    GdkSurface* surface = x11SurfaceOf(placement.window);
    const bool pending = surface && resizePending(placement.window);
    if (!pending) stopSettling(placement);
    if (surface && (gdk_surface_get_width(surface) != placement.width ||
                    gdk_surface_get_height(surface) != placement.height))
        place(placement, surface);
}

gboolean onXEvent(GdkX11Display*, gpointer data, gpointer user) {
    const auto* event = static_cast<const XEvent*>(data);
    auto& placement = *static_cast<Placement*>(user);
    if (event->type != MapNotify && event->type != UnmapNotify) return GDK_EVENT_PROPAGATE;
    GdkSurface* surface = x11SurfaceOf(placement.window);
    const Window target = event->type == MapNotify ? event->xmap.window : event->xunmap.window;
    if (!surface || gdk_x11_surface_get_xid(surface) != target) return GDK_EVENT_PROPAGATE;
    stopSettling(placement);
    placement.placed = false;
    if (event->type == MapNotify) {
        place(placement, surface);
        placement.clock = GDK_FRAME_CLOCK(g_object_ref(gdk_surface_get_frame_clock(surface)));
        placement.painted = g_signal_connect(placement.clock, "after-paint", G_CALLBACK(onPainted), &placement);
    }
    return GDK_EVENT_PROPAGATE;
}

#endif

}  // namespace

ScreenArea centred(int width, int height, const ScreenArea& area) {
    const int w = std::min(width, area.width), h = std::min(height, area.height);
    return {area.x + (area.width - w) / 2, area.y + (area.height - h) / 2, w, h};
}

std::optional<ScreenArea> workArea(GdkMonitor* monitor) {
    if (!monitor) return std::nullopt;
    GdkRectangle rect{};
#ifdef GDK_WINDOWING_X11
    // Only X11 tells the work area, the screen less its panels.
    if (GDK_IS_X11_MONITOR(monitor)) {
        gdk_x11_monitor_get_workarea(monitor, &rect);
        return ScreenArea{rect.x, rect.y, rect.width, rect.height};
    }
#endif
    gdk_monitor_get_geometry(monitor, &rect);
    return ScreenArea{rect.x, rect.y, rect.width, rect.height};
}

std::optional<ScreenArea> firstWorkArea(GdkDisplay* display) { return workArea(firstMonitor(display)); }

std::optional<ScreenArea> workAreaFor(const Gtk::Window& window) {
    return workArea(monitorFor(const_cast<GtkWindow*>(window.gobj())));
}

void setDefaultSize(Gtk::Window& window, int width, int height) {
    if (const auto area = workAreaFor(window)) {
        width = std::min(width, area->width);
        height = std::min(height, area->height);
    }
    window.set_default_size(width, height);
}

void centreOnScreen(Gtk::Window& window) {
#ifdef GDK_WINDOWING_X11
    GObject* object = G_OBJECT(window.gobj());
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gobj()));
    if (!GDK_IS_X11_DISPLAY(display) || g_object_get_data(object, kPlacementData)) return;
    auto* placement = new Placement{window.gobj(), GDK_DISPLAY(g_object_ref(display))};
    placement->mapped = g_signal_connect(display, "xevent", G_CALLBACK(onXEvent), placement);
    g_object_set_data_full(object, kPlacementData, placement, [](gpointer data) {
        auto* placement = static_cast<Placement*>(data);
        stopSettling(*placement);
        g_signal_handler_disconnect(placement->display, placement->mapped);
        g_object_unref(placement->display);
        delete placement;
    });
#else
    static_cast<void>(window);
#endif
}

std::optional<ScreenArea> frame(const Gtk::Window& window) {
#ifdef GDK_WINDOWING_X11
    auto* gtkWindow = const_cast<GtkWindow*>(window.gobj());
    const auto* placement = static_cast<const Placement*>(g_object_get_data(G_OBJECT(gtkWindow), kPlacementData));
    GdkSurface* surface = x11SurfaceOf(gtkWindow);
    if (!placement || !placement->placed || !surface) return std::nullopt;
    GdkDisplay* display = placement->display;
    Display* xdisplay = gdk_x11_display_get_xdisplay(GDK_X11_DISPLAY(display));
    const Window xid = gdk_x11_surface_get_xid(surface);
    gdk_x11_display_error_trap_push(display);
    Window root = None, child = None;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    const bool known = XGetGeometry(xdisplay, xid, &root, &x, &y, &width, &height, &border, &depth) &&
                       XTranslateCoordinates(xdisplay, xid, root, 0, 0, &x, &y, &child);
    const Edges decorations = edgesOf(display, xid, "_NET_FRAME_EXTENTS");
    const Edges shadow = edgesOf(display, xid, "_GTK_FRAME_EXTENTS");
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!known) return std::nullopt;
    const ScreenArea shown =
        framed(x, y, static_cast<int>(width), static_cast<int>(height), decorations, shadow);
    const int scale = std::max(1, gdk_surface_get_scale_factor(surface));
    return ScreenArea{shown.x / scale, shown.y / scale, shown.width / scale, shown.height / scale};
#else
    static_cast<void>(window);
    return std::nullopt;
#endif
}

}  // namespace tovra::WindowPlacement

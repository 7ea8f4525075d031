// ScreenHeight.cpp
#include "ui/ScreenHeight.hpp"

#include <gtkmm.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>

namespace tovra::ScreenHeight {

namespace {

Gtk::Window* settingsWindow() {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_name() == kSettingsWindowName) return window;
    return nullptr;
}

std::optional<ScreenArea> areaOf(GdkMonitor* monitor) {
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

GdkMonitor* firstMonitor(GdkDisplay* display) {
    if (!display) return nullptr;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (!monitors || g_list_model_get_n_items(monitors) == 0) return nullptr;
    // The list holds the monitor; we only look at it.
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    g_object_unref(monitor);
    return monitor;
}

}  // namespace

int room(const std::optional<ScreenArea>& area, const std::optional<int>& chrome) {
    const int height = area ? area->height : kNoMonitorSide;
    return height - chrome.value_or(kAssumedChrome);
}

int capped(int natural, int room) { return std::min({kPaneHeightCap, room, natural}); }

int roomFor(const Gtk::Widget& widget) {
    GdkDisplay* display = gtk_widget_get_display(const_cast<GtkWidget*>(widget.gobj()));
    std::optional<int> chrome;
    GdkMonitor* monitor = nullptr;
    if (auto* window = settingsWindow()) {
        if (auto* bar = window->get_titlebar()) {
            int minimum = 0, natural = 0, ignored = 0;
            bar->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, ignored, ignored);
            chrome = std::max(bar->get_height(), natural);
        } else {
            chrome = 0;
        }
        if (auto surface = window->get_surface()) monitor = gdk_display_get_monitor_at_surface(display, surface->gobj());
    }
    if (!monitor) monitor = firstMonitor(display);
    return room(areaOf(monitor), chrome);
}

Gtk::ScrolledWindow& wrap(Gtk::Widget& content) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_propagate_natural_height(true);
    scroller->set_propagate_natural_width(true);
    scroller->set_child(content);
    // The scroller gives its content's natural height up to this, so the cap is min(620, room).
    const auto cap = [scroller] {
        const int limit = std::max(1, capped(kPaneHeightCap, roomFor(*scroller)));
        if (scroller->get_max_content_height() != limit) scroller->set_max_content_height(limit);
    };
    cap();
    scroller->signal_map().connect(cap);
    return *scroller;
}

}  // namespace tovra::ScreenHeight

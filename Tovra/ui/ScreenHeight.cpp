// ScreenHeight.cpp
#include "ui/ScreenHeight.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <cmath>

namespace tovra::ScreenHeight {

namespace {

Gtk::Window* settingsWindow() {
    for (auto* window : Gtk::Window::list_toplevels())
        if (window->get_name() == kSettingsWindowName) return window;
    return nullptr;
}

}  // namespace

int room(const std::optional<ScreenArea>& area, const std::optional<int>& chrome, const std::optional<int>& top) {
    const ScreenArea screen = area.value_or(ScreenArea{0, 0, kNoMonitorSide, kNoMonitorSide});
    const int from = std::max(screen.y, top.value_or(screen.y));
    return screen.y + screen.height - from - chrome.value_or(kAssumedChrome);
}

int capped(int natural, int room) { return std::min({kPaneHeightCap, room, natural}); }

int roomFor(const Gtk::Widget& widget) {
    auto* window = settingsWindow();
    if (!window)
        return room(WindowPlacement::firstWorkArea(gtk_widget_get_display(const_cast<GtkWidget*>(widget.gobj()))),
                    std::nullopt);
    int chrome = 0;
    if (auto* bar = window->get_titlebar()) {
        int minimum = 0, natural = 0, ignored = 0;
        bar->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, ignored, ignored);
        chrome = std::max(bar->get_height(), natural);
    }
    const auto area = WindowPlacement::workAreaFor(*window);
    // The border GTK draws around the window, as wide below as above.
    double left = 0, top = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window->gobj()), &left, &top);
    const int border = static_cast<int>(std::ceil(2 * top));
    // On screen and laid out: from where its top lies, with all its frame adds around the
    // window's surface.
    auto* surface = window->get_surface() ? window->get_surface()->gobj() : nullptr;
    if (const auto frame = WindowPlacement::frame(*window); frame && surface && window->get_height() > 0)
        return room(area, chrome + border + frame->height - gdk_surface_get_height(surface), frame->y);
    return room(area, chrome + border);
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

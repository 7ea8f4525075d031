// PopoverSlots.cpp - the window's held popovers, watched with weak pointers.
#include "editor/PopoverSlots.hpp"

#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <cmath>

namespace tovra {

// Holds one raw popover pointer per slot and registers each with GObject as a weak pointer, so
// that GTK's destruction of a popover nulls its entry. The registration names the address of the
// array entry, so forget has to remove it before the entry is reused or the array goes.
// Destruction of the slots drops these registrations without closing a popover.
PopoverSlots::~PopoverSlots() {
    for (std::size_t i = 0; i < held_.size(); ++i) forget(i);
}

void PopoverSlots::forget(std::size_t i) {
    if (!held_[i]) return;
    g_object_remove_weak_pointer(G_OBJECT(held_[i]->gobj()), reinterpret_cast<gpointer*>(&held_[i]));
    held_[i] = nullptr;
}

void PopoverSlots::close(PopoverSlot slot) {
    Gtk::Popover* popover = held_[index(slot)];
    if (!popover) return;
    // Emptied before popdown, so whatever the closing sets off already finds the slot free.
    forget(index(slot));
    popover->popdown();
    // Parented to the window's widgets, a closed popover would stay there until the tab goes.
    if (popover->get_parent()) popover->unparent();
}

void PopoverSlots::hold(PopoverSlot slot, Gtk::Popover& popover) {
    if (held_[index(slot)] == &popover) return;
    close(slot);
    held_[index(slot)] = &popover;
    g_object_add_weak_pointer(G_OBJECT(popover.gobj()), reinterpret_cast<gpointer*>(&held_[index(slot)]));
}

void PopoverSlots::present(PopoverSlot slot, Gtk::Popover& popover, const ViewRect& rect, GtkWidget* view,
                           Gtk::Widget& pane) {
    double x = rect.x, y = rect.y;
    double px = 0, py = 0;
    if (gtk_widget_translate_coordinates(view, pane.gobj(), x, y, &px, &py)) {
        x = px;
        y = py;
    }
    hold(slot, popover);
    popover.set_parent(pane);
    popover.set_autohide(true);
    popover.set_position(Gtk::PositionType::BOTTOM);
    const int left = static_cast<int>(std::floor(x));
    const int top = static_cast<int>(std::floor(y));
    // Rounds outwards to cover the whole rectangle: x 10.6 with width 5 gives left 10 and right
    // 16, so width 6.
    popover.set_pointing_to(Gdk::Rectangle(left, top, static_cast<int>(std::ceil(x + rect.width)) - left,
                                           static_cast<int>(std::ceil(y + rect.height)) - top));
    popover.popup();
}

void PopoverSlots::closeAll() {
    for (std::size_t i = 0; i < held_.size(); ++i) close(static_cast<PopoverSlot>(i));
}

}  // namespace tovra

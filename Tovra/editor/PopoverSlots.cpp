// PopoverSlots.cpp - the window's held popovers, watched with weak pointers.
#include "editor/PopoverSlots.hpp"

#include <gtkmm/popover.h>

namespace tovra {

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

}  // namespace tovra

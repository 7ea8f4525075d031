// PopoverSlots.hpp - the popovers an editor window holds, one per slot, each forgotten once
// GTK destroys it.
#pragma once

#include <array>

#include "editor/EditorPopovers.hpp"

namespace Gtk {
class Popover;
}  // namespace Gtk

namespace tovra {

/// Main thread only.
class PopoverSlots {
public:
    PopoverSlots() = default;
    ~PopoverSlots();
    PopoverSlots(const PopoverSlots&) = delete;
    PopoverSlots& operator=(const PopoverSlots&) = delete;

    /// The popover held in `slot`, shown or not; null when none or destroyed.
    Gtk::Popover* get(PopoverSlot slot) const noexcept { return held_[index(slot)]; }
    /// Closes the popover held in `slot` and takes it out of the window; the slot is empty.
    void close(PopoverSlot slot);
    /// Holds `popover` in `slot`, closing the one held there before (not `popover` itself).
    void hold(PopoverSlot slot, Gtk::Popover& popover);

private:
    static std::size_t index(PopoverSlot slot) noexcept { return static_cast<std::size_t>(slot); }
    void forget(std::size_t index);

    std::array<Gtk::Popover*, kPopoverSlots> held_{};
};

}  // namespace tovra

// PopoverSlots.hpp - the popovers an editor window holds, one per slot, each forgotten once
// GTK destroys it.
#pragma once

#include <array>

#include "editor/EditorPopovers.hpp"

typedef struct _GtkWidget GtkWidget;

namespace Gtk {
class Popover;
class Widget;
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
    /// Holds `popover` in `slot` and shows it, parented to `pane`, below `rect` of `view` (a
    /// widget inside `pane`), hiding when the user clicks elsewhere.
    void present(PopoverSlot slot, Gtk::Popover& popover, const ViewRect& rect, GtkWidget* view, Gtk::Widget& pane);
    /// Closes every slot's popover.
    void closeAll();

private:
    static std::size_t index(PopoverSlot slot) noexcept { return static_cast<std::size_t>(slot); }
    void forget(std::size_t index);

    std::array<Gtk::Popover*, kPopoverSlots> held_{};
};

}  // namespace tovra

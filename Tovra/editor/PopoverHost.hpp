// PopoverHost.hpp - the window's popovers at a spot of its page: placing them over the page,
// holding one of each kind, the window's widgets they hang from, and the focus back after.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "editor/EditorPopovers.hpp"

namespace Gtk {
class HeaderBar;
class Popover;
class Widget;
}  // namespace Gtk

namespace tovra {

/// Main thread only (EditorController+Popovers.cpp).
class PopoverHost {
public:
    /// The page's rectangle {x, y, width, height} (unzoomed page coordinates) in the web view's
    /// coordinates at the page zoom, at least `minWidth` wide and 1 high.
    virtual ViewRect viewRect(const nlohmann::json& rect, double minWidth) const = 0;
    /// Shows `popover` (made, not parented) below `rect` of the web view, closing when the user
    /// clicks elsewhere, and holds it in `slot`, whose previous popover closes. Nothing without
    /// a web view.
    virtual void presentPopover(PopoverSlot slot, Gtk::Popover& popover, const ViewRect& rect) = 0;
    /// Holds in `slot` a popover shown by other means, closing the previous one.
    virtual void holdPopover(PopoverSlot slot, Gtk::Popover& popover) = 0;
    /// The popover held in `slot`, shown or not; null when none.
    virtual Gtk::Popover* popover(PopoverSlot slot) const = 0;
    /// Closes every popover of the window. Before a new web view is installed and before the
    /// window shows another document.
    virtual void closeEditorPopovers() = 0;
    /// Gives the keyboard focus back to the page after a form closed, while `token` is current.
    virtual void focusEditor(PopoverToken token) = 0;
    /// The window's title row, or null (none built, or the window is gone).
    virtual Gtk::HeaderBar* titleRow() const = 0;
    /// The toolbar's item of `id`, or null (no toolbar, or no such item on it).
    virtual Gtk::Widget* toolbarItem(const std::string& id) const = 0;

protected:
    ~PopoverHost() = default;
};

}  // namespace tovra

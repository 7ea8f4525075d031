// EditorController+Popovers.cpp - the window's popovers at a spot of the page: placed below
// the page's rectangle at any zoom, one per slot, all closed when the page changes hands.
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "web/EditorWebView.hpp"

namespace tovra {

ViewRect EditorController::viewRect(const nlohmann::json& rect, double minWidth) const {
    // The web view's content starts at its top edge on this platform: no inset.
    return tovra::viewRect(rect, pageZoom(), minWidth, 0);
}

void EditorController::presentPopover(PopoverSlot slot, Gtk::Popover& popover, const ViewRect& rect) {
    // The popover hangs from the pane, as the statistics popover does; the web view lies inside it.
    if (web_ && pane_) popovers_.present(slot, popover, rect, web_->widget(), pane_->widget());
}

void EditorController::holdPopover(PopoverSlot slot, Gtk::Popover& popover) { popovers_.hold(slot, popover); }

void EditorController::closeEditorPopovers() { popovers_.closeAll(); }

void EditorController::focusEditor(PopoverToken token) {
    if (!token.current(*this) || !web_) return;
    gtk_widget_grab_focus(web_->widget());
}

Gtk::HeaderBar* EditorController::titleRow() const { return window_ ? window_->titleRow() : nullptr; }

Gtk::Widget* EditorController::toolbarItem(const std::string& id) const {
    EditorToolbar* toolbar = window_ ? window_->toolbar() : nullptr;
    return toolbar ? toolbar->item(id) : nullptr;
}

}  // namespace tovra

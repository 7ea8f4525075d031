// EditorController+Popovers.cpp - the window's popovers at a spot of the page: placed below
// the page's rectangle at any zoom, one per slot, all closed when the page changes hands.
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <cmath>

#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "web/EditorWebView.hpp"

namespace tovra {

ViewRect EditorController::viewRect(const nlohmann::json& rect, double minWidth) const {
    // The web view's content starts at its top edge on this platform: no inset.
    return tovra::viewRect(rect, pageZoom(), minWidth, 0);
}

void EditorController::presentPopover(PopoverSlot slot, Gtk::Popover& popover, const ViewRect& rect) {
    if (!web_ || !pane_) return;
    Gtk::Widget& pane = pane_->widget();
    double x = rect.x, y = rect.y;
    // The popover hangs from the pane, as the statistics popover does; the web view lies inside it.
    double px = 0, py = 0;
    if (gtk_widget_translate_coordinates(web_->widget(), pane.gobj(), x, y, &px, &py)) {
        x = px;
        y = py;
    }
    popovers_.hold(slot, popover);
    popover.set_parent(pane);
    popover.set_autohide(true);
    popover.set_position(Gtk::PositionType::BOTTOM);
    const int left = static_cast<int>(std::floor(x));
    const int top = static_cast<int>(std::floor(y));
    popover.set_pointing_to(Gdk::Rectangle(left, top, static_cast<int>(std::ceil(x + rect.width)) - left,
                                           static_cast<int>(std::ceil(y + rect.height)) - top));
    popover.popup();
}

void EditorController::holdPopover(PopoverSlot slot, Gtk::Popover& popover) { popovers_.hold(slot, popover); }

void EditorController::closeEditorPopovers() {
    for (const auto slot : {PopoverSlot::table, PopoverSlot::link, PopoverSlot::image, PopoverSlot::preview,
                            PopoverSlot::statistics, PopoverSlot::ai})
        popovers_.close(slot);
    if (services_->hooks.cancelAiRuns) services_->hooks.cancelAiRuns(*this);
}

void EditorController::focusEditor(PopoverToken token) {
    if (!token.current(*this) || !web_) return;
    gtk_widget_grab_focus(web_->widget());
}

}  // namespace tovra

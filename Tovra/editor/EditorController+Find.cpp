// EditorController+Find.cpp - the find commands of the window: the find bar in the pane, the
// menu's Find Next and Find Previous, Use Selection for Find, and the page's find states.
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/FindBar.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"

namespace tovra {

// The find actions are added once for each window, with showFind as the sign that they are there.
// They resolve the current tab when run, so one set serves every tab.
void EditorController::installFindActions(EditorWindow& window) {
    auto& gtk = window.gtkWindow();
    if (gtk.lookup_action("showFind")) return;
    const std::weak_ptr<EditorWindow> weak = window.shared_from_this();
    const auto add = [&](const char* name, void (EditorController::*run)()) {
        gtk.add_action(name, [weak, run] {
            const auto held = weak.lock();
            if (const auto controller = held ? held->current() : nullptr) (controller.get()->*run)();
        });
    };
    add("showFind", &EditorController::showFind);
    add("showReplace", &EditorController::showReplace);
    add("findNextMatch", &EditorController::findNextMatch);
    add("findPreviousMatch", &EditorController::findPreviousMatch);
    add("useSelectionForFind", &EditorController::useSelectionForFind);
}

FindBar* EditorController::findBar() {
    // The bar is made on first use and then kept. Null means there is no bar yet and no pane with
    // a slot to put it in, so every caller checks.
    if (findBar_ || !pane_ || !pane_->findBarSlot()) return findBar_.get();
    const std::weak_ptr<EditorController> weak = weak_from_this();
    FindBar::Hooks hooks;
    // The controller owns the bar and the bar owns its hooks: a strong pointer in them would be a
    // cycle that keeps both alive.
    hooks.find = [weak](const std::string& kind, nlohmann::json payload) {
        if (const auto self = weak.lock()) self->find(kind, std::move(payload));
    };
    hooks.closed = [weak] {
        const auto self = weak.lock();
        if (!self) return;
        // Only an attached page is told to end the search, but the keyboard goes back to the web
        // view either way.
        if (self->attached_) self->call("find.close", nlohmann::json::object(), [](const BridgeResult&) {});
        if (self->web_) gtk_widget_grab_focus(GTK_WIDGET(self->web_->webView()));
    };
    hooks.mayChange = [weak] {
        const auto self = weak.lock();
        const auto document = self ? self->doc_.lock() : nullptr;
        return !document || !document->readOnly();
    };
    findBar_ = std::make_unique<FindBar>(*pane_->findBarSlot(), services_->defaults, std::move(hooks));
    return findBar_.get();
}

// Replies to both find.set and find.step come through here. One that failed or carries no "total"
// leaves the bar showing its last result.
void EditorController::find(const std::string& kind, nlohmann::json payload) {
    if (!attached_) return;
    call(kind, std::move(payload), [weak = weak_from_this()](const BridgeResult& result) {
        const auto self = weak.lock();
        if (!self || !result.ok() || !result.value().is_object() || !result.value().contains("total")) return;
        if (self->findBar_) self->findBar_->update(result.value());
    });
}

void EditorController::showFind() {
    if (auto* bar = findBar()) bar->show(false);
}

void EditorController::showReplace() {
    if (auto* bar = findBar()) bar->show(true);
}

void EditorController::findNextMatch() { findStep("next"); }

void EditorController::findPreviousMatch() { findStep("previous"); }

void EditorController::findStep(const std::string& direction) {
    auto* bar = findBar();
    if (!bar) return;
    // With nothing to search for, the command opens the bar for typing instead of stepping.
    if (bar->search().empty()) {
        bar->show(false);
        return;
    }
    // The query goes out before every step, because a closed bar has had its search ended with
    // find.close and the page may hold none. The step must follow it, and for a closed bar the
    // search is ended again afterwards.
    find("find.set", bar->query());
    find("find.step", {{"direction", direction}});
    // The page keeps no highlights for a closed bar.
    if (!bar->shown()) call("find.close", nlohmann::json::object(), [](const BridgeResult&) {});
}

void EditorController::useSelectionForFind() {
    if (!attached_ || !window_) return;
    auto* bar = findBar();
    if (!bar) return;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_->gtkWindow().gobj()));
    // A focused text field decides alone: with no selection in it the command ends here and does
    // not fall back to the page's selection.
    if (focus && GTK_IS_EDITABLE(focus)) {
        int start = 0, end = 0;
        if (gtk_editable_get_selection_bounds(GTK_EDITABLE(focus), &start, &end)) {
            // The copy returned by GTK belongs to the caller, hence the g_free once the bar has
            // been given the text.
            gchar* text = gtk_editable_get_chars(GTK_EDITABLE(focus), start, end);
            bar->setSearch(text ? text : "");
            g_free(text);
        }
        return;
    }
    // The page answers later. The reply is dropped if generation_ has changed since the request,
    // and an empty selection leaves the previous search text in place.
    call("find.selection", nlohmann::json::object(),
         [weak = weak_from_this(), generation = generation_](const BridgeResult& result) {
             const auto self = weak.lock();
             if (!self || self->generation_ != generation || !self->findBar_ || !result.ok()) return;
             const auto* text = bridgeField(result.value(), "text");
             if (!text || !text->is_string() || text->get<std::string>().empty()) return;
             // Setting the text sends the query, as typing does.
             self->findBar_->setSearch(text->get<std::string>());
         });
}

// The state is kept even while there is no bar. The member is tested rather than findBar() called,
// so that a message from the page never creates one.
void EditorController::findStateArrived(const nlohmann::json& state) {
    findState_ = state;
    if (findBar_) findBar_->update(state);
}

}  // namespace tovra

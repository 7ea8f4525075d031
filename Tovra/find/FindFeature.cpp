// FindFeature.cpp - the find bar, the find actions and the page's find states.
#include "find/FindFeature.hpp"

#include <gtkmm.h>
#include <webkit/webkit.h>

#include "document/MarkdownDocument.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "editor/WindowKinds.hpp"
#include "find/FindBar.hpp"
#include "ui/KeyboardFocus.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

// Ties the window's find actions, the find bar and the page together. Actions registered by
// install() reach the bar through findBar(), which makes it on first use. The bar's hooks send its
// messages to the page through find(), and find states return to the bar's update(), either as
// replies or through findStateArrived() when the page reports by itself. Callbacks that use the
// feature hold it weakly and lock it first, because they may run after it is gone.
bool findAttached(const CommandFacts& f) { return f.attached; }

// The names must match those given to add() in install(), since validate() applies these rules to
// that same action map.
constexpr ActionRule kFindRules[] = {
    {"showFind", findAttached},
    {"findNextMatch", findAttached},
    {"findPreviousMatch", findAttached},
    {"showReplace", [](const CommandFacts& f) { return f.editable(); }},
    // A focused field's own selection decides while it has the keyboard.
    {"useSelectionForFind",
     [](const CommandFacts& f) { return f.attached && (f.fieldActive ? f.fieldSelection : f.selection); }},
};

}  // namespace

FindFeature::FindFeature(WindowContext& context) : WindowFeature(context) {}

FindFeature::~FindFeature() = default;

std::shared_ptr<WindowFeature> makeFind(WindowContext& context) { return std::make_shared<FindFeature>(context); }

void FindFeature::install(WindowKinds& kinds, Gio::ActionMap& actions) {
    // Kept for validate(), which does nothing until this is set. The map is not owned and has to
    // outlive its use there.
    actions_ = &actions;
    const auto weak = weakFrom(this);
    const auto add = [&](const char* name, void (FindFeature::*run)()) {
        actions.add_action(name, [weak, run] {
            if (const auto self = weak.lock()) (self.get()->*run)();
        });
    };
    add("showFind", &FindFeature::showFind);
    add("showReplace", &FindFeature::showReplace);
    add("findNextMatch", &FindFeature::findNextMatch);
    add("findPreviousMatch", &FindFeature::findPreviousMatch);
    add("useSelectionForFind", &FindFeature::useSelectionForFind);
    kinds.on(PageKind::findState, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) self->findStateArrived(message.payload);
        // The reply is sent even if the feature is gone, so the page's message does not stay
        // unanswered.
        message.reply(nlohmann::json::object());
    });
}

void FindFeature::validate(const CommandFacts& facts) {
    if (actions_) applyRules(*actions_, kFindRules, facts);
}

std::span<const ActionRule> FindFeature::rules() { return kFindRules; }

void FindFeature::retargeted() {
    // Does nothing for a hidden bar. The bar object stays, with its search text and options, for
    // the next target.
    if (findBar_) findBar_->close();
}

// Returns null until the editor pane has a slot for the bar, so callers must check. Once made, the
// same bar is returned each time.
FindBar* FindFeature::findBar() {
    auto* pane = context().editorPane();
    if (findBar_ || !pane || !pane->findBarSlot()) return findBar_.get();
    const auto weak = weakFrom(this);
    FindBar::Hooks hooks;
    hooks.find = [weak](ToPageKind kind, nlohmann::json payload) {
        if (const auto self = weak.lock()) self->find(kind, std::move(payload));
    };
    hooks.closed = [weak] {
        const auto self = weak.lock();
        if (!self) return;
        auto& context = self->context();
        // The page is told only while it is attached, but the web view takes the keyboard whenever
        // there is one.
        if (context.facts().attached()) context.call(PageKind::findClose, nlohmann::json::object(), [](const BridgeResult&) {});
        if (context.web()) gtk_widget_grab_focus(GTK_WIDGET(context.web()->webView()));
    };
    hooks.mayChange = [weak] {
        const auto self = weak.lock();
        const auto document = self ? self->context().document() : nullptr;
        // No document counts as changeable; only one that is read-only blocks replacing.
        return !document || !document->readOnly();
    };
    // Opening or closing the bar changes the page's height: the window shows the page as it
    // was until it has drawn at the new height.
    hooks.changeColumns = [weak](std::function<void()> change) {
        if (const auto self = weak.lock())
            self->context().find<EditorTab>()->changeColumns(false, nullptr, std::move(change));
        else
            change();
    };
    findBar_ = std::make_unique<FindBar>(*pane->findBarSlot(), context().services().defaults, std::move(hooks));
    return findBar_.get();
}

void FindFeature::find(ToPageKind kind, nlohmann::json payload) {
    if (!context().facts().attached()) return;
    context().call(kind, std::move(payload), [weak = weakFrom(this)](const BridgeResult& result) {
        const auto self = weak.lock();
        // Only an object with "total" is taken as a find state. A failure or any other reply
        // leaves the status and buttons as they were.
        if (!self || !result.ok() || !result.value().is_object() || !result.value().contains("total")) return;
        if (self->findBar_) self->findBar_->update(result.value());
    });
}

void FindFeature::showFind() {
    if (auto* bar = findBar()) bar->show(false);
}

void FindFeature::showReplace() {
    if (auto* bar = findBar()) bar->show(true);
}

void FindFeature::findNextMatch() { findStep("next"); }

void FindFeature::findPreviousMatch() { findStep("previous"); }

// Works with the bar closed too, from the text left in its field. With no text there is nothing to
// step through, so the bar opens to ask for it.
void FindFeature::findStep(const std::string& direction) {
    auto* bar = findBar();
    if (!bar) return;
    if (bar->search().empty()) {
        bar->show(false);
        return;
    }
    // Sent before the step because closing the bar has made the page drop the search.
    find(PageKind::findSet, bar->query());
    find(PageKind::findStep, {{"direction", direction}});
    // The page keeps no highlights for a closed bar.
    if (!bar->shown()) context().call(PageKind::findClose, nlohmann::json::object(), [](const BridgeResult&) {});
}

// Takes the text from a focused entry field if there is one, and otherwise asks the page, whose
// answer comes later. Neither way opens the bar.
void FindFeature::useSelectionForFind() {
    auto& context = this->context();
    if (!context.facts().attached() || !context.gtkWindow()) return;
    auto* bar = findBar();
    if (!bar) return;
    GtkWidget* focus = KeyboardFocus::field(GTK_ROOT(context.gtkWindow()->gobj()));
    if (focus && GTK_IS_EDITABLE(focus)) {
        int start = 0, end = 0;
        // A focused field without a selection leaves the search alone, and the page is not asked
        // instead.
        if (gtk_editable_get_selection_bounds(GTK_EDITABLE(focus), &start, &end)) {
            gchar* text = gtk_editable_get_chars(GTK_EDITABLE(focus), start, end);
            bar->setSearch(text ? text : "");
            // The characters are a fresh copy that the caller must free; setSearch has made its
            // own string by now.
            g_free(text);
        }
        return;
    }
    context.call(PageKind::findSelection, nlohmann::json::object(),
                 [weak = weakFrom(this), generation = context.facts().generation()](const BridgeResult& result) {
                     const auto self = weak.lock();
                     // The generation was noted when the question was sent. If it was 4 then and
                     // is 5 now, the selection belongs to an earlier state and is dropped.
                     if (!self || self->context().facts().generation() != generation || !self->findBar_ || !result.ok()) return;
                     const auto* text = bridgeField(result.value(), "text");
                     // A missing or empty selection keeps the current search text instead of
                     // clearing it.
                     if (!text || !text->is_string() || text->get<std::string>().empty()) return;
                     // Setting the text sends the query, as typing does.
                     self->findBar_->setSearch(text->get<std::string>());
                 });
}

void FindFeature::findStateArrived(const nlohmann::json& state) {
    // Stored even when no bar has been made yet.
    findState_ = state;
    if (findBar_) findBar_->update(state);
}

}  // namespace tovra

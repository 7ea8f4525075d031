// DocumentCommands.cpp - the document's own actions: each runs on the tab's document, and their
// enabled state and check marks are pushed whenever the document's state may have changed.
// Revert to Saved asks first: nothing else stands between it and the user's unsaved text.
#include "documentcommands/DocumentCommands.hpp"

#include <gtkmm.h>

#include "document/CommandStates.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorTab.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowKinds.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

// Binds a window's document commands to named actions and keeps those actions in step with the
// document. `install` has to run first: it stores the action map, registers the handlers and
// pushes the first states. Later changes arrive through `documentStateChanged` and are written to
// the same map. An activated action goes the other way: it resolves the feature and its document
// through a weak pointer and hands over to a command or to the document. Replies that come later
// resolve the feature again, so they end quietly once it is gone.
std::string stringOf(const Glib::VariantBase& parameter) {
    if (!parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return {};
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

}  // namespace

DocumentCommands::DocumentCommands(WindowContext& context) : WindowFeature(context) {}

// A popover attached with `set_parent` has to be unparented by whoever attached it, so a name
// field still open is released here. The member is emptied before the call.
DocumentCommands::~DocumentCommands() {
    if (auto* rename = std::exchange(renamePopover_, nullptr)) rename->unparent();
}

// The feature has to be owned by a shared pointer, because its handlers keep weak pointers to it.
std::shared_ptr<WindowFeature> makeDocumentCommands(WindowContext& context) {
    return std::make_shared<DocumentCommands>(context);
}

void DocumentCommands::install(WindowKinds& kinds, Gio::ActionMap& actions) {
    // `refreshDocumentActions` does nothing until this is set, so it precedes the refresh at the
    // end of `install`.
    actions_ = &actions;
    const auto weak = weakFrom(this);
    // The feature and its document, or nothing.
    const auto target = [weak]() -> std::pair<std::shared_ptr<DocumentCommands>, std::shared_ptr<MarkdownDocument>> {
        auto self = weak.lock();
        auto document = self ? self->context().document() : nullptr;
        // The pair is both or neither, so handlers may test either half before using both.
        if (!document) return {};
        return {std::move(self), std::move(document)};
    };

    actions.add_action("saveDocument", [target] {
        const auto [self, document] = target();
        // The state is computed afresh instead of relying on the action's enabled flag, which
        // holds what the last refresh pushed.
        if (!document || !commandStates(*document).saveDocument) return;
        self->saveDocument();
    });
    actions.add_action("saveDocumentAs", [target] {
        if (const auto [self, document] = target(); self) self->saveDocumentAs();
    });
    actions.add_action("revertDocumentToSaved", [target] {
        const auto [self, document] = target();
        if (document && commandStates(*document).revertToSaved) self->revertToSaved();
    });

    actions.add_action("convertToUTF8", [target] {
        if (const auto [self, document] = target(); self) self->convertToUTF8();
    });
    actions.add_action("moveDocument", [target] {
        if (const auto [self, document] = target(); self) self->moveDocument();
    });
    actions.add_action("renameDocument", [target] {
        if (const auto [self, document] = target(); self) self->renameDocument();
    });
    actions.add_action("duplicateDocument", [target] {
        if (const auto [self, document] = target(); self) self->duplicateDocument();
    });
    actions.add_action_with_parameter("revertToVersion", Glib::VARIANT_TYPE_STRING, [target](const Glib::VariantBase& parameter) {
        const auto [self, document] = target();
        if (!document) return;
        // The reply holds the feature weakly: a strong pointer in the callback would keep it alive
        // for as long as the document holds on to the callback.
        document->revertToVersion(stringOf(parameter), [weak = std::weak_ptr(self)](bool) {
            // The replaced text is among the versions now; the menus follow the title.
            if (const auto self = weak.lock())
                if (auto* tab = self->context().find<EditorTab>()) tab->synchronizeWindowTitleWithDocumentName();
        });
    });

    // With an activate handler connected, GIO does not change the state by itself. The check mark
    // therefore moves when `refreshDocumentActions` sets it, not merely because an item was
    // clicked.
    auto reopen = Gio::SimpleAction::create_radio_string("reopenWithEncoding", "");
    reopen->signal_activate().connect([target](const Glib::VariantBase& parameter) {
        const auto [self, document] = target();
        const auto label = stringOf(parameter);
        if (!document || label.empty()) return;
        document->reopenWithEncoding(label, [weak = std::weak_ptr(self)](MarkdownDocument::ReopenOutcome outcome) {
            const auto self = weak.lock();
            if (self && !outcome.message.empty()) self->context().presentError(outcome.message, outcome.detail);
            // Refreshed whatever the outcome, so that the mark shows the encoding the document
            // really has after a failed reopen too.
            if (self) self->refreshDocumentActions();
        });
    });
    actions.add_action(reopen);

    // The state names no item while the file mixes its line ends.
    auto lineEndings = Gio::SimpleAction::create_radio_string("chooseLineEndings", "");
    lineEndings->signal_activate().connect([target](const Glib::VariantBase& parameter) {
        const auto [self, document] = target();
        if (!document) return;
        // A failed save says why in a dialog; a cancelled one has already been dealt with.
        document->chooseLineEndings(stringOf(parameter) == "crlf", [weak = std::weak_ptr(self)](std::optional<SaveFailure> failure) {
            const auto self = weak.lock();
            if (self && failure && !failure->isCancelled()) self->context().presentError(failure->message(), failure->detail());
        });
        // Runs right after the request, without waiting for the save's reply. `self` needs no
        // check of its own, since a document from `target` comes with its feature.
        self->refreshDocumentActions();
    });
    actions.add_action(lineEndings);

    // The reply goes out before the feature is looked up, so the page gets its answer even when
    // the feature is gone. It is an empty object: the alert's result does not travel back this
    // way.
    kinds.on(PageKind::docEditRefused, [weak](const BridgeMessage& message) {
        message.reply(nlohmann::json::object());
        if (const auto self = weak.lock()) self->askToUnlock();
    });
    refreshDocumentActions();
}

void DocumentCommands::documentStateChanged() { refreshDocumentActions(); }

// Asks first and reverts from the answer. A hidden window is not used as parent, and the question
// is then shown without one.
void DocumentCommands::revertToSaved() {
    const auto document = context().document();
    if (!document) return;
    auto* window = context().gtkWindow();
    // GTK's own response ids are negative, so a positive value cannot be mistaken for Cancel or
    // for a closed dialog.
    enum Response { kRevert = 1 };
    const AlertOptions question{
        .message = Localization::format("Revert to the saved version of \u201c%@\u201d?", {document->displayName()}),
        .detail = Localization::title("Your current changes will be lost."),
        .buttons = {{Localization::title("Cancel"), Gtk::ResponseType::CANCEL},
                    {Localization::title("Revert"), kRevert, true}},
        .defaultResponse = kRevert,
        .parent = window && window->get_visible() ? window : nullptr,
        .closesWithParent = true};
    showAlert(question, [weak = weakFrom(this)](int response) {
        const auto self = weak.lock();
        const auto document = self ? self->context().document() : nullptr;
        // The text may have been saved or typed back while the question was open.
        if (response != kRevert || !document || !commandStates(*document).revertToSaved) return;
        // An error returned here is shown at once; the completion callback has nothing to do.
        if (const auto error = document->revertToSaved([](bool) {})) self->context().presentError(error->message());
    });
}

// Recomputes the states from the document and pushes them to the map. Without a document the
// default states apply, and the actions that just need a document or its file are disabled.
void DocumentCommands::refreshDocumentActions() {
    if (!actions_) return;
    const auto document = context().document();
    const auto states = document ? commandStates(*document) : DocumentCommandStates{};
    const auto simpleAction = [&](const char* name) {
        return std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(name));
    };
    const auto enable = [&](const char* name, bool on) {
        // A name that is not in the map, or is not a simple action, is passed over.
        if (const auto action = simpleAction(name)) action->set_enabled(on);
    };
    enable("saveDocument", states.saveDocument);
    enable("saveDocumentAs", document != nullptr);
    enable("revertDocumentToSaved", states.revertToSaved);
    enable("reopenWithEncoding", states.reopenWithEncoding);
    enable("chooseLineEndings", states.chooseLineEndings);
    enable("convertToUTF8", states.convertToUTF8);
    enable("duplicateDocument", document != nullptr);
    // An untitled document has nothing on disk to move or rename.
    enable("moveDocument", document && document->filePath());
    enable("renameDocument", document && document->filePath());
    // `set_state` changes the check mark without activating the action, so a refresh cannot start
    // a reopen or a line-end change.
    if (const auto action = simpleAction("reopenWithEncoding"))
        action->set_state(Glib::Variant<Glib::ustring>::create(states.encodingLabel));
    if (const auto action = simpleAction("chooseLineEndings"))
        action->set_state(Glib::Variant<Glib::ustring>::create(states.lineEndings.value_or("")));
}

}  // namespace tovra

// EditorController+Document.cpp - the document's own "win." actions (Save, Duplicate, Revert to
// Saved and Revert To, the Text Encoding menu): each runs on the current tab's document, and
// their enabled state and check marks are pushed whenever the document's state may have changed.
// Revert to Saved asks first: nothing else stands between it and the user's unsaved text.
#include <gtkmm.h>

#include "document/CommandStates.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"

namespace tovra {

namespace {

// Null both for a name the window has not added and for an action of another type, so callers test
// the result before using it.
Glib::RefPtr<Gio::SimpleAction> simpleAction(Gtk::ApplicationWindow& window, const char* name) {
    return std::dynamic_pointer_cast<Gio::SimpleAction>(window.lookup_action(name));
}

// A parameter of another type reads as an empty string, just as an empty choice does.
std::string stringOf(const Glib::VariantBase& parameter) {
    if (!parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return {};
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

// A failed save says why in a dialog; a cancelled one has already been dealt with.
MarkdownDocument::SaveCompletion presentingFailure(std::weak_ptr<EditorController> weak) {
    // Holds the controller weakly: a save may finish after the tab has closed, and then there is
    // no window left to show the failure in.
    return [weak](std::optional<SaveFailure> failure) {
        const auto controller = weak.lock();
        if (controller && failure && !failure->isCancelled()) controller->presentError(failure->message(), failure->detail());
    };
}

}  // namespace

// Puts the document actions on the window. Their handlers capture only the target lookup below,
// never a controller or document, so a change of tab needs no new handlers.
void EditorController::installDocumentActions(EditorWindow& window) {
    auto& gtk = window.gtkWindow();
    const std::weak_ptr<EditorWindow> weak = window.shared_from_this();
    // The current tab's controller and document, or nothing.
    const auto target = [weak]() -> std::pair<std::shared_ptr<EditorController>, std::shared_ptr<MarkdownDocument>> {
        // Returns both pointers or neither, so a handler may test just one of them. They are
        // strong pointers: the controller and its document stay alive until the handler ends, even
        // if the command closes the tab.
        const auto held = weak.lock();
        auto controller = held ? held->current() : nullptr;
        auto document = controller ? controller->document() : nullptr;
        if (!document) return {};
        return {std::move(controller), std::move(document)};
    };

    gtk.add_action("saveDocument", [target] {
        const auto [controller, document] = target();
        // The state is worked out again here, because the enabled flag is only as fresh as the
        // last refreshDocumentActions.
        if (!document || !commandStates(*document).saveDocument) return;
        controller->saveDocument();
    });
    gtk.add_action("revertDocumentToSaved", [target] {
        const auto [controller, document] = target();
        if (document && commandStates(*document).revertToSaved) controller->revertToSaved();
    });

    gtk.add_action("convertToUTF8", [target] {
        // A controller in the pair means there is a document too, so this test is enough here and
        // in the three actions below.
        if (const auto [controller, document] = target(); controller) controller->convertToUTF8();
    });
    gtk.add_action("moveDocument", [target] {
        if (const auto [controller, document] = target(); controller) controller->moveDocument();
    });
    gtk.add_action("renameDocument", [target] {
        if (const auto [controller, document] = target(); controller) controller->renameDocument();
    });
    gtk.add_action("duplicateDocument", [target] {
        if (const auto [controller, document] = target(); controller) controller->duplicateDocument();
    });
    gtk.add_action_with_parameter("revertToVersion", Glib::VARIANT_TYPE_STRING, [target](const Glib::VariantBase& parameter) {
        const auto [controller, document] = target();
        if (!document) return;
        // The completion holds the controller weakly and ignores the result flag, so the title is
        // synchronized whether or not the version was restored.
        document->revertToVersion(stringOf(parameter), [weak = std::weak_ptr(controller)](bool) {
            // The replaced text is among the versions now; the menus follow the title.
            if (const auto controller = weak.lock()) controller->synchronizeWindowTitleWithDocumentName();
        });
    });

    // Connecting a handler to activate replaces the default behaviour of a stateful action, which
    // is to set the state to the chosen item. The check mark therefore moves only when
    // refreshDocumentActions sets it from the document, and a choice that fails does not stay
    // marked.
    auto reopen = Gio::SimpleAction::create_radio_string("reopenWithEncoding", "");
    reopen->signal_activate().connect([target](const Glib::VariantBase& parameter) {
        const auto [controller, document] = target();
        const auto label = stringOf(parameter);
        // The empty string is the action's initial state and names no encoding.
        if (!document || label.empty()) return;
        document->reopenWithEncoding(label, [weak = std::weak_ptr(controller)](MarkdownDocument::ReopenOutcome outcome) {
            const auto controller = weak.lock();
            if (controller && !outcome.message.empty()) controller->presentError(outcome.message, outcome.detail);
            // Runs after a failure as well, so that the mark agrees with the encoding the document
            // really has.
            if (controller) controller->refreshDocumentActions();
        });
    });
    gtk.add_action(reopen);

    // The state names no item while the file mixes its line ends.
    auto lineEndings = Gio::SimpleAction::create_radio_string("chooseLineEndings", "");
    lineEndings->signal_activate().connect([target](const Glib::VariantBase& parameter) {
        const auto [controller, document] = target();
        if (!document) return;
        // Only "crlf" gives true; every other value asks for the other kind of line end. The
        // completion does no more than report a failed save, so the menu is refreshed right after
        // the call and does not wait for it.
        document->chooseLineEndings(stringOf(parameter) == "crlf", presentingFailure(controller));
        controller->refreshDocumentActions();
    });
    gtk.add_action(lineEndings);
}

void EditorController::revertToSaved() {
    const auto document = doc_.lock();
    if (!document) return;
    // GTK's own response ids are negative, so a positive one cannot be mistaken for CANCEL or for
    // the dialog being closed.
    enum Response { kRevert = 1 };
    const AlertOptions question{
        .message = Localization::format("Revert to the saved version of \u201c%@\u201d?", {document->displayName()}),
        .detail = Localization::title("Your current changes will be lost."),
        .buttons = {{Localization::title("Cancel"), Gtk::ResponseType::CANCEL},
                    {Localization::title("Revert"), kRevert, true}},
        .defaultResponse = kRevert,
        .parent = window_ && window_->visible() ? &window_->gtkWindow() : nullptr,
        .closesWithParent = true};
    // The answer comes after this method has returned, so the controller is held weakly and its
    // document is looked up again instead of being kept from the time of the question.
    showAlert(question, [weak = weak_from_this()](int response) {
        const auto controller = weak.lock();
        const auto document = controller ? controller->document() : nullptr;
        // The text may have been saved or typed back while the question was open.
        if (response != kRevert || !document || !commandStates(*document).revertToSaved) return;
        // An error returned by the call is shown here; the completion passed to it is deliberately
        // empty.
        if (const auto error = document->revertToSaved([](bool) {})) controller->presentError(error->message());
    });
}

// The actions are shared by all tabs of the window, so a tab in the background must not write its
// own document's state into them. Without a document, the default command states are applied.
void EditorController::refreshDocumentActions() {
    if (!window_ || window_->current().get() != this) return;
    const auto document = doc_.lock();
    auto& gtk = window_->gtkWindow();
    const auto states = document ? commandStates(*document) : DocumentCommandStates{};
    const auto enable = [&](const char* name, bool on) {
        if (const auto action = simpleAction(gtk, name)) action->set_enabled(on);
    };
    enable("saveDocument", states.saveDocument);
    enable("revertDocumentToSaved", states.revertToSaved);
    enable("reopenWithEncoding", states.reopenWithEncoding);
    enable("chooseLineEndings", states.chooseLineEndings);
    enable("convertToUTF8", states.convertToUTF8);
    enable("duplicateDocument", document != nullptr);
    enable("moveDocument", document && document->filePath());
    enable("renameDocument", document && document->filePath());
    // Setting the state does not activate the action, so moving the mark here cannot start another
    // reopening.
    if (const auto action = simpleAction(gtk, "reopenWithEncoding"))
        action->set_state(Glib::Variant<Glib::ustring>::create(states.encodingLabel));
    if (const auto action = simpleAction(gtk, "chooseLineEndings"))
        action->set_state(Glib::Variant<Glib::ustring>::create(states.lineEndings.value_or("")));
}

}  // namespace tovra

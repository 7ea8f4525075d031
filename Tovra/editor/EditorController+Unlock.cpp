// EditorController+Unlock.cpp - the alert a refused edit raises on a locked or unwritable file:
// unlock it, or work on a copy.
#include <gtkmm.h>

#include "document/DocumentError.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

enum Choice { unlockChoice = 1, duplicateChoice = 2 };

// Ends the document's alert however the dialog goes, with a button or with its window.
struct AlertShown {
    std::weak_ptr<MarkdownDocument> document;
    ~AlertShown() {
        if (const auto held = document.lock()) held->unlockAnswered();
    }
};

}  // namespace

void EditorController::askToUnlock() {
    const auto document = doc_.lock();
    if (!document) return;
    const bool canShow = window_ && window_->visible();
    const auto offer = document->askToUnlock(canShow);
    if (!offer) return;

    auto* dialog = Gtk::make_managed<Gtk::MessageDialog>(offer->message, false, Gtk::MessageType::WARNING,
                                                         Gtk::ButtonsType::NONE, true);
    if (offer->canUnlock) dialog->add_button(Localization::title("Unlock"), unlockChoice);
    dialog->add_button(Localization::title("Duplicate"), duplicateChoice);
    dialog->add_button(Localization::title("Cancel"), Gtk::ResponseType::CANCEL);
    dialog->set_transient_for(window_->gtkWindow());
    dialog->set_destroy_with_parent(true);
    auto shown = std::make_shared<AlertShown>(AlertShown{document});
    const std::weak_ptr<EditorController> weak = shared_from_this();
    dialog->signal_response().connect([dialog, shown, weak](int response) {
        const auto document = shown->document.lock();
        if (document) document->unlockAnswered();
        dialog->destroy();
        const auto controller = weak.lock();
        if (!controller || !document) return;
        // A failed unlock leaves the pages read-only; that says enough.
        if (response == unlockChoice) (void)document->unlock();
        if (response == duplicateChoice) controller->duplicateDocument();
    });
    dialog->present();
}

void EditorController::duplicateDocument() {
    const auto document = doc_.lock();
    if (!document || !services_->hooks.showNewDocument) return;
    try {
        services_->hooks.showNewDocument(document->duplicate());
    } catch (const DocumentError& error) {
        presentError(error.message());
    }
}

}  // namespace tovra

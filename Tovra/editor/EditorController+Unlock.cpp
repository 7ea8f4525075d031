// EditorController+Unlock.cpp - the alert a refused edit raises on a locked or unwritable file:
// unlock it, or work on a copy.
#include <gtkmm.h>

#include "document/DocumentError.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"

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

    AlertOptions alert{.message = offer->message, .parent = &window_->gtkWindow(), .closesWithParent = true};
    if (offer->canUnlock) alert.buttons.push_back({Localization::title("Unlock"), unlockChoice});
    alert.buttons.push_back({Localization::title("Duplicate"), duplicateChoice});
    alert.buttons.push_back({Localization::title("Cancel"), Gtk::ResponseType::CANCEL});
    auto shown = std::make_shared<AlertShown>(AlertShown{document});
    const std::weak_ptr<EditorController> weak = shared_from_this();
    showAlert(alert, [shown, weak](int response) {
        const auto document = shown->document.lock();
        if (document) document->unlockAnswered();
        const auto controller = weak.lock();
        if (!controller || !document) return;
        // A failed unlock leaves the pages read-only; that says enough.
        if (response == unlockChoice) (void)document->unlock();
        if (response == duplicateChoice) controller->duplicateDocument();
    });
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

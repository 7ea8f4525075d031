// DocumentCommands+Unlock.cpp - the alert a refused edit raises on a locked or unwritable file:
// unlock it, or work on a copy.
#include <gtkmm.h>

#include "documentcommands/DocumentCommands.hpp"

#include "document/DocumentError.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/AppDocuments.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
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

void DocumentCommands::askToUnlock() {
    const auto document = context().document();
    if (!document) return;
    auto* window = context().gtkWindow();
    const bool canShow = window && window->get_visible();
    const auto offer = document->askToUnlock(canShow);
    if (!offer) return;

    AlertOptions alert{.message = offer->message, .parent = window, .closesWithParent = true};
    if (offer->canUnlock) alert.buttons.push_back({Localization::title("Unlock"), unlockChoice});
    alert.buttons.push_back({Localization::title("Duplicate"), duplicateChoice});
    alert.buttons.push_back({Localization::title("Cancel"), Gtk::ResponseType::CANCEL});
    auto shown = std::make_shared<AlertShown>(AlertShown{document});
    const auto weak = weakFrom(this);
    showAlert(alert, [shown, weak](int response) {
        const auto document = shown->document.lock();
        if (document) document->unlockAnswered();
        const auto self = weak.lock();
        if (!self || !document) return;
        // A failed unlock leaves the pages read-only; that says enough.
        if (response == unlockChoice) (void)document->unlock();
        if (response == duplicateChoice) self->duplicateDocument();
    });
}

void DocumentCommands::duplicateDocument() {
    const auto document = context().document();
    auto* documents = context().services().offers->find<AppDocuments>();
    if (!document || !documents) return;
    try {
        documents->showNewDocument(document->duplicate());
    } catch (const DocumentError& error) {
        context().presentError(error.message());
    }
}

}  // namespace tovra

// TovraDocumentController+Close.cpp - closing a window: the document's own close check, what
// happens to the window when it says no, and the way out for a file that cannot be saved.
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/WindowController.hpp"

namespace tovra {

void TovraDocumentController::windowClosed(const std::shared_ptr<WindowController>& window) {
    const auto document = window->document();
    // A second request while the first is decided changes nothing.
    if (!document || document->closing()) return;
    const auto alive = alive_.watch();

    if (document->views().size() > 1 && !window->attached()) {
        document->removeWindowController(window.get());
        return;
    }
    if (document->views().size() > 1) {
        // The other windows keep the document; this one's last keystrokes reach it first.
        window->flush("close", [alive, document, window](FlushAnswer answer) {
            if (alive.expired()) return;
            if (answer.error && window->attached()) {
                document->barrierFailed(SaveFailure::from(DocumentError::flushFailed(*answer.error)));
                window->present();
                return;
            }
            document->removeWindowController(window.get());
        });
        return;
    }

    canClose(document, window, [this, alive, document, window](bool close) {
        if (alive.expired()) return;
        if (!close) {
            window->present();
            return;
        }
        document->close();
        document->removeWindowController(window.get());
        closeDocument(document);
    });
}

void TovraDocumentController::canClose(const Document& document, const std::shared_ptr<WindowController>& window,
                                        std::function<void(bool)> answer) {
    const auto alive = alive_.watch();
    CloseWaits waits{
        .linksBusy = services_.linksBusy,
        .whenLinksIdle = services_.whenLinksIdle,
        .standardCheck =
            [this, alive, document, window](MarkdownDocument&, std::function<void(bool)> check) {
                if (alive.expired()) return check(false);
                standardCloseCheck(document, window, std::move(check));
            },
    };
    document->canClose(std::move(waits), std::move(answer));
}

void TovraDocumentController::standardCloseCheck(const Document& document,
                                                 const std::shared_ptr<WindowController>& window,
                                                 std::function<void(bool)> answer) {
    if (!document->isDocumentEdited()) return answer(true);
    if (document->filePath()) {
        document->autosave(false, [this, alive = alive_.watch(), document, window,
                                   answer = std::move(answer)](std::optional<SaveFailure> failure) {
            if (!failure) return answer(true);
            if (failure->isCancelled() || alive.expired()) return answer(false);
            // A save that keeps failing (the folder is gone, the disk is full) must not keep the
            // window from closing: the user decides where the text goes.
            window->present();
            closeAfterFailedSave(document, *failure, answer);
        });
        return;
    }
    // The question belongs on the window it is about.
    window->present();
    if (!services_.askToSave) return answer(false);
    services_.askToSave(document, std::move(answer));
}

void TovraDocumentController::closeAfterFailedSave(const Document& document, const SaveFailure& failure,
                                                   std::function<void(bool)> answer) {
    if (!services_.askAfterFailedSave) {
        document->barrierFailed(failure);
        return answer(false);
    }
    services_.askAfterFailedSave(document, failure, [this, alive = alive_.watch(), document,
                                                     answer](FailedSaveChoice choice) {
        if (alive.expired() || choice == FailedSaveChoice::cancel) return answer(false);
        if (choice == FailedSaveChoice::dontSave) {
            document->keepJournalAtClose();
            return answer(true);
        }
        if (!services_.chooseSaveLocation) return answer(false);
        services_.chooseSaveLocation(document, [document, answer](std::optional<std::filesystem::path> file) {
            if (!file) return answer(false);
            document->saveToPath(*file, MarkdownDocument::SaveOperation::saveAs,
                                 [document, answer](std::optional<SaveFailure> failure) {
                                     if (failure && !failure->isCancelled()) document->barrierFailed(*failure);
                                     answer(!failure);
                                 });
        });
    });
}

}  // namespace tovra

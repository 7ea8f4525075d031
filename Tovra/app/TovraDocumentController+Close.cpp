// TovraDocumentController+Close.cpp - closing windows, one or the tabs of one together: each
// document's own close check in turn, what happens when one says no, and the way out for a file
// that cannot be saved.
#include "app/TovraDocumentController.hpp"

#include <algorithm>

#include "document/MarkdownDocument.hpp"
#include "editor/WindowController.hpp"

namespace tovra {

namespace {

/// Whether a window other than `closing` shows the document.
bool shownElsewhere(const MarkdownDocument& document, const std::vector<std::shared_ptr<WindowController>>& closing) {
    return std::any_of(document.views().begin(), document.views().end(), [&](const auto& view) {
        return std::none_of(closing.begin(), closing.end(),
                            [&](const auto& window) { return window.get() == view.get(); });
    });
}

}  // namespace

void TovraDocumentController::closeWindows(Windows windows, std::function<void(bool)> done) {
    // A second request while the first is decided changes nothing.
    for (const auto& window : windows)
        if (const auto document = window->document(); document && document->closing()) return done(false);
    decideClose(std::make_shared<const Windows>(std::move(windows)), 0, std::move(done));
}

void TovraDocumentController::decideClose(std::shared_ptr<const Windows> windows, std::size_t next,
                                          std::function<void(bool)> done) {
    if (next == windows->size()) {
        closeDecided(*windows);
        return done(true);
    }
    const auto window = (*windows)[next];
    const auto document = window->document();
    auto decided = [this, alive = alive_.watch(), windows, next, done](bool agreed) {
        if (alive.expired()) return;
        if (!agreed) return done(false);
        decideClose(windows, next + 1, done);
    };
    // A document in two of these windows decides once.
    const bool decidedBefore = std::any_of(windows->begin(), windows->begin() + static_cast<std::ptrdiff_t>(next),
                                           [&](const auto& earlier) { return earlier->document() == document; });
    if (!document || decidedBefore) return decided(true);
    if (shownElsewhere(*document, *windows)) {
        if (!window->attached()) return decided(true);
        // The other windows keep the document; this one's last keystrokes reach it first.
        window->flush("close", [document, window, decided](FlushAnswer answer) {
            if (answer.error && window->attached()) {
                document->barrierFailed(SaveFailure::from(DocumentError::flushFailed(*answer.error)));
                window->present();
                return decided(false);
            }
            decided(true);
        });
        return;
    }
    canClose(document, window, [window, decided](bool close) {
        if (!close) window->present();
        decided(close);
    });
}

void TovraDocumentController::closeDecided(const Windows& windows) {
    for (const auto& window : windows) {
        const auto document = window->document();
        if (!document) continue;
        const bool last = !shownElsewhere(*document, windows);
        if (last) document->close();
        document->removeWindowController(window.get());
        if (last) closeDocument(document);
    }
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

// MarkdownDocument+Autosave.cpp - saving in place without asking: a few seconds after editing
// pauses, and when the window closes or the application quits (the controller asks then).
#include <glib.h>

#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"

namespace tovra {

namespace {

std::string shownAs(const SaveFailure& failure) { return failure.message() + "\n" + failure.detail(); }

}  // namespace

void MarkdownDocument::autosave(bool implicitlyCancellable, SaveCompletion done) {
    autosaveFrom(implicitlyCancellable, true, std::move(done));
}

void MarkdownDocument::autosaveFrom(bool implicitlyCancellable, bool presentPullFailure, SaveCompletion done) {
    reclaimDeleted();
    if (!filePath_) {
        // An untitled document has no place of its own: its text is kept in the journal.
        journalChanged(true);
        services_.mainQueue.post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    if (closeBarrierHeld_) {
        saveToPath(*filePath_, SaveOperation::autosaveInPlace, std::move(done));
        return;
    }
    flushEditor("autosave", [weak = weak_from_this(), implicitlyCancellable, presentPullFailure,
                             done = std::move(done)](std::optional<DocumentError> error) {
        const auto self = weak.lock();
        if (!self || !self->filePath_) {
            done(SaveFailure::cancelled());
            return;
        }
        if (error) {
            auto failure = SaveFailure::from(std::move(*error));
            if (presentPullFailure) self->barrierFailed(failure);
            done(std::move(failure));
            return;
        }
        // The user is deciding about the file's outside change in a review.
        if (implicitlyCancellable && self->outside_->reviewing()) {
            done(SaveFailure::cancelled());
            return;
        }
        self->saveToPath(*self->filePath_, SaveOperation::autosaveInPlace, done);
    });
}

void MarkdownDocument::scheduleAutosave() {
    if (!filePath_) return;
    // Each change starts the wait again: the save comes once editing pauses.
    autosaveTimer_ = ScopedTimer(services_.scheduler.after(services_.limits.autosaveDelay, [weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self || !self->filePath_ || !self->isDirtyByRevision()) return;
        // Nothing that would only fail again: the user learns about those when saving.
        if (self->readOnly() || self->diverged_ || self->outside_->conflictInProgress() || self->storingFileText_ > 0) return;
        // A running save re-arms the wait when it ends with the document still dirty.
        if (self->saves_.busy()) return;
        self->autosaveFrom(true, false, [weak](std::optional<SaveFailure> failure) {
            const auto self = weak.lock();
            if (self && failure && !failure->isCancelled()) self->autosaveFailed(*failure);
        });
    }));
}

void MarkdownDocument::autosaveFailed(const SaveFailure& failure) {
    // Autosaves repeat every few seconds: a failure the user was told of, by an autosave or by
    // Save, is not shown again until a save succeeds.
    const bool again = failureShown_ == shownAs(failure);
    g_debug("autosave of %s failed%s: %s", displayName().c_str(), again ? ", shown before" : "", failure.message().c_str());
    if (again) return;
    failureShown(failure);
    if (services_.hooks.presentError) services_.hooks.presentError(*this, failure);
}

void MarkdownDocument::failureShown(const SaveFailure& failure) { failureShown_ = shownAs(failure); }

}  // namespace tovra

// MarkdownDocument+Close.cpp - closing: the waits, the pull of the editor's text and the
// standard check, and what a closed document leaves behind.
#include <glib.h>

#include "document/MarkdownDocument.hpp"
#include "storage/Journal.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {

bool blank(const std::string& text) {
    // Unicode white space, line breaks included: a text of nothing but these is not worth asking about.
    for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at)) {
        if (!g_unichar_isspace(g_utf8_get_char(at))) return false;
    }
    return true;
}

}  // namespace

void MarkdownDocument::canClose(CloseWaits waits, std::function<void(bool)> done) {
    if (closeInFlight_) {
        done(false);
        return;
    }
    closeInFlight_ = true;
    keepJournalAtClose_ = false;
    const auto weak = weak_from_this();

    auto check = [weak, waits, done](std::optional<DocumentError> error) {
        const auto self = weak.lock();
        if (!self) return done(false);
        if (error) {
            self->closeInFlight_ = false;
            self->barrierFailed(SaveFailure::from(*error));
            return done(false);
        }
        if (!self->filePath_ && self->edited_ && blank(self->mirror_->text())) self->updateChangeCount(ChangeType::cleared);
        auto answered = [weak, done](bool close) {
            if (const auto self = weak.lock()) self->closeInFlight_ = false;
            done(close);
        };
        if (!waits.standardCheck) return answered(true);
        // Saves the check starts at once have the text already: they do not pull it again.
        self->closeBarrierHeld_ = true;
        waits.standardCheck(*self, answered);
        self->closeBarrierHeld_ = false;
    };
    // The pull's own time limit starts only once the other work is over.
    auto pull = [weak, check] {
        const auto self = weak.lock();
        if (!self) return check(DocumentError::flushFailed("closed"));
        self->flushEditor("close", check);
    };
    auto afterRelocations = [weak, pull] {
        const auto self = weak.lock();
        if (self && !self->assets_->relocations.empty())
            self->assets_->relocating.notify(pull);
        else
            pull();
    };
    if (waits.linksBusy && waits.linksBusy() && waits.whenLinksIdle)
        waits.whenLinksIdle(afterRelocations);
    else
        afterRelocations();
}

void MarkdownDocument::close() {
    if (closed_) return;
    if (filePath_ && services_.hooks.noteClosed) services_.hooks.noteClosed(*filePath_);
    if (services_.hooks.unwatch)
        services_.hooks.unwatch(*this);
    else
        stopWatching();
    closed_ = true;
    journalTimer_.cancel();
    autosaveTimer_.cancel();
    if (journalFile_) {
        const auto file = *std::exchange(journalFile_, std::nullopt);
        if (services_.journal && !keepJournalAtClose_) services_.journal->remove(file);
    }
}

void MarkdownDocument::keepJournalAtClose() {
    journalChanged(true);
    keepJournalAtClose_ = true;
}

}  // namespace tovra

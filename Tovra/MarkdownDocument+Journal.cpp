// MarkdownDocument+Journal.cpp - when a document's unsaved text goes to the crash journal.
#include "EncodingLabels.hpp"
#include "Journal.hpp"
#include "MarkdownDocument.hpp"
#include "RopeMirror.hpp"

namespace tovra {

void MarkdownDocument::journalChanged(bool now) {
    // A diverged mirror may hold text the page does not: neither journal it nor drop the last
    // good entry. Resyncing calls this again.
    if (diverged_) return;
    if (!isDirtyByRevision()) {
        if (journalURL_) {
            const auto file = *std::exchange(journalURL_, std::nullopt);
            if (services_.journal) services_.journal->remove(file);
        }
        return;
    }
    if (now) {
        writeJournal();
        if (services_.journal) services_.journal->drain();
        return;
    }
    if (journalScheduled_ || !fileURL_) return;
    journalScheduled_ = true;
    // The write takes the text of the moment it runs, so a burst of typing costs one write.
    journalTimer_ = ScopedTimer(services_.scheduler.after(services_.limits.journalDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->journalScheduled_ = false;
            self->writeJournal();
        }
    }));
}

void MarkdownDocument::writeJournal() {
    if (diverged_ || !services_.journal) return;
    if (!isDirtyByRevision() || !fileURL_ || !fileVersion_) return;
    if (!journalURL_) journalURL_ = services_.journal->newEntryFile();
    std::optional<std::string> label;
    if (isUnicode(encoding_) || encodingConfirmed_) label = encodingLabel(encoding_);
    services_.journal->write(journalPath(*fileURL_), journalHex(fileVersion_->sha), mirror_->snapshot(),
                             std::move(label), *journalURL_);
}

}  // namespace tovra

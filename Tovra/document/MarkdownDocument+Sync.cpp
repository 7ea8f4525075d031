// MarkdownDocument+Sync.cpp - the page's deltas, hashes and resyncs, and the dirty rule.
#include <utility>

#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

SyncAnswer MarkdownDocument::applyChanges(const PageDelta& delta) {
    // Even a refused delta may have moved the mirror (a hash mismatch keeps the edit).
    sameTextAsPersisted_.reset();
    try {
        mirror_->applyDelta(delta.baseRevision, delta.revision, delta.changes, delta.hash);
    } catch (const TovraCore::CoreError& error) {
        // Only a hash mismatch leaves a mirror that may hold text the page does not; a wrong
        // revision or range changed nothing, and the page resends what it has.
        if (error.is<TovraCore::CoreError::HashMismatch>()) return divergence(error.what());
        return refused(error.what());
    }

    if (delta.selection) pageState_.selection = *delta.selection;
    syncEditedState();
    journalChanged(false);
    return {delta.revision, false};
}

SyncAnswer MarkdownDocument::divergence(std::string_view cause) {
    diverged_ = true;
    return refused(cause);
}

SyncAnswer MarkdownDocument::refused(std::string_view) const { return {mirror_->revision(), true}; }

void MarkdownDocument::settleDivergence() {
    diverged_ = false;
    for (auto& waiter : std::exchange(divergenceWaiters_, {})) services_.mainQueue.post(std::move(waiter));
}

std::uint64_t MarkdownDocument::resync(const PageText& page) {
    replaceMirror(TovraCore::RopeMirror::create(page.text, page.revision));
    settleDivergence();
    syncEditedState();
    journalChanged(false);
    return page.revision;
}

bool MarkdownDocument::isDirtyByRevision() const {
    const auto revision = mirror_->revision();
    if (revision == persistedRevision_) return formatDirty();
    if (mirror_->lenUtf16() != persistedLen16_) return true;
    if (!persistedHashCache_) persistedHashCache_ = persistedText_ ? persistedText_->hash() : 0;
    if (mirror_->hash() != *persistedHashCache_) return true;
    // Same length and hash at another revision, as after typing and deleting. A 32-bit hash is
    // no proof: compare the texts, once per mirror revision.
    if (!sameTextAsPersisted_ || sameTextAsPersisted_->first != revision)
        sameTextAsPersisted_.emplace(revision, mirror_->text() == (persistedText_ ? persistedText_->text() : ""));
    if (!sameTextAsPersisted_->second) return true;
    return formatDirty();
}

bool MarkdownDocument::formatDirty() const {
    if (!filePath_) return false;
    return format() != persistedFormat_;
}

void MarkdownDocument::markPersisted(std::shared_ptr<TovraCore::RopeMirror> snapshot, std::uint64_t revision,
                                     const std::optional<TovraCore::DecodedText>& disk) {
    persistedRevision_ = revision;
    persistedLen16_ = snapshot->lenUtf16();
    persistedText_ = std::move(snapshot);
    persistedHashCache_.reset();
    sameTextAsPersisted_.reset();
    persistedFormat_ = disk ? Format{disk->encoding, disk->bom, disk->crlf, disk->mixed} : format();
}

void MarkdownDocument::formatRead(const TovraCore::DecodedText& decoded) {
    const bool wasReadOnly = readOnly();
    if (decoded.encoding != encoding_) encodingConfirmed_ = false;
    encoding_ = decoded.encoding;
    bom_ = decoded.bom;
    crlf_ = decoded.crlf;
    mixed_ = decoded.mixed;
    if (readOnly() != wasReadOnly) syncReadOnly();
}

void MarkdownDocument::syncEditedState() {
    const bool dirty = isDirtyByRevision();
    if (dirty && (!edited_ || !unautosaved_))
        updateChangeCount(ChangeType::done);
    else if (!dirty && edited_)
        updateChangeCount(ChangeType::cleared);
}

void MarkdownDocument::windowTaken() {
    if (filePath_) discardStaleBackup(*filePath_);
    if (!journalFile_) return;
    // A text restored from the journal shows as edited once it has a window, and one that
    // equals the file loses its journal file.
    syncEditedState();
    journalChanged(false);
}

}  // namespace tovra

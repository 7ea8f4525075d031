// MarkdownDocument+Sync.cpp - the page's deltas, hashes and resyncs, and the dirty rule.
#include <utility>

#include <nlohmann/json.hpp>

#include "document/BridgeValues.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

using nlohmann::json;

json MarkdownDocument::applyChanges(const json& payload) {
    const json* list = nullptr;
    json parsed;
    if (const auto* changes = bridgeField(payload, "changes"); changes && changes->is_array()) {
        list = changes;
    } else if (const auto* text = bridgeField(payload, "changesJSON"); text && text->is_string()) {
        parsed = json::parse(text->get_ref<const std::string&>(), nullptr, false);
        if (parsed.is_array()) list = &parsed;
    }
    const auto baseRevision = bridgeUInt64(bridgeField(payload, "baseRevision"));
    const auto revision = bridgeUInt64(bridgeField(payload, "revision"));
    if (!list || !baseRevision || !revision) return divergence("malformed");

    std::vector<TovraCore::TextChange> changes;
    for (const auto& element : *list) {
        if (!element.is_array()) continue;
        if (element.size() != 3) return divergence("malformed change");
        const auto from = bridgeUInt64(&element[0]);
        const auto to = bridgeUInt64(&element[1]);
        if (!from || !to || !element[2].is_string()) return divergence("malformed change");
        changes.push_back({*from, *to, element[2].get<std::string>()});
    }
    const auto hash = bridgeUInt32(bridgeField(payload, "hash"));

    // Even a refused delta may have moved the mirror (a hash mismatch keeps the edit).
    sameTextAsPersisted_.reset();
    try {
        mirror_->applyDelta(*baseRevision, *revision, changes, hash);
    } catch (const TovraCore::CoreError& error) {
        return divergence(error.what());
    }

    if (const auto* selection = bridgeField(payload, "selection"); selection && selection->is_object())
        *selectionRaw_ = *selection;
    syncEditedState();
    journalChanged(false);
    return {{"revision", *revision}};
}

json MarkdownDocument::divergence(std::string_view cause) {
    diverged_ = true;
    return {{"revision", mirror_->revision()}, {"resync", true}};
}

void MarkdownDocument::settleDivergence() {
    diverged_ = false;
    for (auto& waiter : std::exchange(divergenceWaiters_, {})) services_.mainQueue.post(std::move(waiter));
}

json MarkdownDocument::checkHash(const json& payload, MirrorState against) const {
    const auto revision = bridgeUInt64(bridgeField(payload, "revision"));
    const auto hash = bridgeUInt32(bridgeField(payload, "hash"));
    // An older snapshot than the page's state is no evidence either way.
    if (!revision || !hash || *revision != against.revision) return {{"match", true}};
    return {{"match", *hash == against.hash}};
}

json MarkdownDocument::resync(const json& payload) {
    const auto revision = bridgeUInt64(bridgeField(payload, "revision"));
    const auto* text = bridgeField(payload, "text");
    if (!revision || !text || !text->is_string()) return json::object();
    replaceMirror(TovraCore::RopeMirror::create(text->get_ref<const std::string&>(), *revision));
    settleDivergence();
    syncEditedState();
    journalChanged(false);
    return {{"revision", *revision}};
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
    if (!fileURL_) return false;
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
    if (fileURL_) discardStaleBackup(*fileURL_);
    if (!journalURL_) return;
    // A text restored from the journal shows as edited once it has a window, and one that
    // equals the file loses its journal file.
    syncEditedState();
    journalChanged(false);
}

}  // namespace tovra

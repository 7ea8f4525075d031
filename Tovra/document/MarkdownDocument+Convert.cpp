// MarkdownDocument+Convert.cpp - Convert to UTF-8, and Revert To an earlier version: both hand
// the page a whole new text, which reaches the mirror as the page's own edit.
#include "document/EditorView.hpp"
#include "document/EncodingLabels.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ReadFile.hpp"
#include "storage/VersionStore.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {

// The first view takes `text` when it is still at `expect`, after the pages handed over what
// they hold; the outcome of that pull does not matter, the revision check does.
void replaceInFirstView(MarkdownDocument& document, std::string text, std::optional<std::uint64_t> expect,
                        const std::string& reason, std::function<void(bool)> done) {
    const auto& views = document.views();
    const auto front = views.empty() ? nullptr : views.front();
    if (!front || !front->attached()) return done(false);
    document.flushEditor(reason, [weak = document.weak_from_this(), view = std::weak_ptr(front), text = std::move(text),
                                  expect, done](std::optional<DocumentError>) {
        const auto self = weak.lock();
        const auto front = view.lock();
        if (!self || !front || !front->attached()) return done(false);
        const ExternalRequest request{"applyExternal", text, std::nullopt, expect.value_or(self->mirror()->revision()),
                                      std::nullopt, std::nullopt};
        front->requestExternal(request, [done](ExternalReply reply) {
            done(!reply.error && !reply.stale && reply.revision.has_value());
        });
    });
}

}  // namespace

MarkdownDocument::ConvertPlan MarkdownDocument::planConvertToUTF8() const {
    ConvertPlan plan;
    const auto front = windowControllers_.empty() ? nullptr : windowControllers_.front();
    if (isUnicode(encoding_) || fileLocked_ || !front || !front->attached()) return plan;
    if (encodingConfirmed_ || isDirtyByRevision() || !filePath_) {
        plan.step = ConvertPlan::Step::atOnce;
        return plan;
    }
    const auto bytes = readFileBytes(*filePath_);
    if (!bytes) return plan;
    plan.readings = legacyReadings(*bytes, encoding_);
    if (plan.readings.empty()) return plan;
    plan.revision = mirror_->revision();
    plan.step = ConvertPlan::Step::ask;
    return plan;
}

void MarkdownDocument::convertAtOnce() {
    encoding_ = TovraCore::TextEncoding::utf8();
    bom_ = false;
    mixed_ = false;
    encodingConfirmed_ = false;
    // The file's bytes in the old encoding are kept by the save that overwrites them.
    versionKept_ = false;
    syncReadOnly();
    syncEditedState();
    journalChanged(false);
}

void MarkdownDocument::convertToUTF8(std::string text, std::uint64_t revision, std::function<void(bool)> done) {
    replaceInFirstView(*this, std::move(text), revision, "versions", [weak = weak_from_this(), done](bool taken) {
        const auto self = weak.lock();
        if (!self || !taken) return done(false);
        self->convertAtOnce();
        const auto front = self->windowControllers_.front().get();
        for (const auto& view : std::vector(self->windowControllers_))
            if (view.get() != front && view->attached()) self->pull(*view, true);
        done(true);
    });
}

void MarkdownDocument::revertToBytes(std::span<const std::uint8_t> bytes, std::function<void(bool)> done) {
    replaceInFirstView(*this, decodeOther(bytes).text, std::nullopt, "versions", std::move(done));
}

bool MarkdownDocument::revertToVersion(const std::string& id, std::function<void(bool)> done) {
    if (!filePath_ || !services_.versions) return false;
    for (const auto& version : services_.versions->list(*filePath_)) {
        if (version.id != id) continue;
        const auto bytes = services_.versions->read(*filePath_, version);
        if (!bytes) return false;
        revertToBytes(*bytes, std::move(done));
        return true;
    }
    return false;
}

}  // namespace tovra

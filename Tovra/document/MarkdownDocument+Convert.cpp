// MarkdownDocument+Convert.cpp - Convert to UTF-8, and Revert To an earlier version: both hand
// the page a whole new text, which reaches the mirror as the page's own edit.
#include <algorithm>
#include <chrono>

#include "document/EditorView.hpp"
#include "document/EncodingLabels.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "storage/VersionStore.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {

// The first view takes `text` when it is still at `expect` (else at the mirror's revision when
// sent), after the pages handed over what they hold and `before` ran; the outcome of that pull
// does not matter, the revision check does. With `history` the page's undo takes it back in
// one step.
void replaceInFirstView(MarkdownDocument& document, std::string text, std::optional<std::uint64_t> expect,
                        const std::string& reason, bool history,
                        std::function<void(std::function<void()>)> before, std::function<void(bool)> done) {
    const auto& views = document.views();
    const auto front = views.empty() ? nullptr : views.front();
    if (!front || !front->attached()) return done(false);
    auto send = [weak = document.weak_from_this(), view = std::weak_ptr(front), text = std::move(text), expect, history,
                 done] {
        const auto self = weak.lock();
        const auto front = view.lock();
        if (!self || !front || !front->attached()) return done(false);
        const ExternalRequest request{ExternalRequest::Kind::apply, text, std::nullopt,
                                      expect.value_or(self->mirror()->revision()), std::nullopt, std::nullopt, history};
        front->requestExternal(request, [done](ExternalReply reply) {
            done(!reply.error && !reply.stale && reply.revision.has_value());
        });
    };
    document.flushEditor(reason, [before = std::move(before), send = std::move(send)](std::optional<DocumentError>) {
        if (before)
            before(send);
        else
            send();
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
    // A new reading of the same bytes, not an edit to undo.
    auto converted = [weak = weak_from_this(), done](bool taken) {
        const auto self = weak.lock();
        if (!self || !taken) return done(false);
        self->convertAtOnce();
        const auto front = self->windowControllers_.front().get();
        for (const auto& view : std::vector(self->windowControllers_))
            if (view.get() != front && view->attached()) self->pull(*view, true);
        done(true);
    };
    replaceInFirstView(*this, std::move(text), revision, "versions", false, nullptr, std::move(converted));
}

void MarkdownDocument::revertToBytes(std::span<const std::uint8_t> bytes, std::function<void(bool)> done) {
    // The text being replaced may exist nowhere else (the file holds only the newest save, the
    // store only what the first save replaced): it becomes a version first, once the page's
    // last keystrokes are in the mirror.
    auto keep = [weak = weak_from_this()](std::function<void()> then) {
        if (const auto self = weak.lock())
            self->keepTextAsVersion(std::move(then));
        else
            then();
    };
    replaceInFirstView(*this, decodeOther(bytes).text, std::nullopt, "versions", true, std::move(keep),
                       std::move(done));
}

void MarkdownDocument::keepTextAsVersion(std::function<void()> then) {
    if (!filePath_ || !services_.versions) return then();
    auto request = encodeRequest(true);
    // A refusal stops saves, not a copy kept for the user.
    request.refusal.reset();
    // A clean text is the file's content since its last read or write.
    const auto date = !isDirtyByRevision() && fileVersion_ ? fileVersion_->mtime
                                                          : FileTime(std::chrono::system_clock::now());
    auto work = [path = *filePath_, request = std::move(request), date, versions = services_.versions,
                 queue = &services_.mainQueue, then = std::move(then)] {
        try {
            std::vector<std::uint8_t> bytes;
            try {
                bytes = encode(request);
            } catch (const DocumentError&) {
                // A character the file's encoding cannot hold: the text is kept in UTF-8.
                const auto text = request.snapshot->text();
                bytes.assign(text.begin(), text.end());
            }
            const auto sha = FileVersion::sha256(bytes);
            const auto kept = versions->list(path);
            const bool listed = std::any_of(kept.begin(), kept.end(), [&](const StoredVersion& version) {
                return version.sha == sha && version.size == static_cast<std::int64_t>(bytes.size());
            });
            if (!listed) versions->add(path, bytes, date);
        } catch (...) {
            // Not kept; the revert goes on all the same.
        }
        queue->post(then);
    };
    if (services_.fileQueue)
        services_.fileQueue->async(std::move(work));
    else
        work();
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

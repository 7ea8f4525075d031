// MarkdownDocument+Encoding.cpp - the Text Encoding menu's commands and Revert to Saved.
#include "document/DocumentError.hpp"
#include "document/EditorView.hpp"
#include "document/EncodingLabels.hpp"
#include "document/EncodingMenu.hpp"
#include "document/EncodingNames.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/ReadFile.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"

namespace tovra {

namespace {

// The bytes and the version taken from them travel together, so what is later recorded as the
// file's version belongs to the text that was decoded.
struct FileRead {
    std::vector<std::uint8_t> bytes;
    FileVersion version;
};

std::optional<FileRead> readWithVersion(const std::filesystem::path& path) {
    auto bytes = readFileBytes(path);
    if (!bytes) return std::nullopt;
    auto version = FileVersion::of(*bytes, path);
    if (!version) return std::nullopt;
    return FileRead{std::move(*bytes), *version};
}

}  // namespace

// Picking the current line ending does nothing unless the text is mixed: with crlf_ true and
// mixed_ true, choosing CRLF still goes through and makes the file uniform. `done` travels with
// the save, so a call that returns early does not run it.
void MarkdownDocument::chooseLineEndings(bool crlf, SaveCompletion done) {
    if (crlf == crlf_ && !mixed_) return;
    if (readOnly()) return;
    crlf_ = crlf;
    mixed_ = false;
    // The format now differs from the saved one, so the document counts as edited until saved.
    syncEditedState();
    journalChanged(false);
    save(std::move(done));
}

// The file is read and decoded before the page is touched, so an encoding that does not fit
// changes nothing. An empty outcome means nothing was reopened and there is nothing to tell the
// user; only a failed decode carries a message.
void MarkdownDocument::reopenWithEncoding(const std::string& label, std::function<void(ReopenOutcome)> done) {
    const auto encoding = encodingForMenuLabel(label, encoding_);
    // Unsaved text is never replaced by a reopen.
    if (!encoding || !filePath_ || isDirtyByRevision()) return done({});
    auto file = readWithVersion(*filePath_);
    if (!file) return done({});
    auto decoded = TovraCore::decodeTextAs(file->bytes, *encoding);
    if (!decoded) {
        return done({false,
                     Localization::format("“%@” isn’t valid %@.",
                                          {displayName(), encodingTitle(*encoding)}),
                     Localization::title("Choose another encoding in File ▸ Text Encoding ▸ Reopen With.")});
    }
    // The pull may bring in keystrokes the mirror had not seen at the first check. Its own outcome
    // is ignored, because the edited state is tested again afterwards.
    flushEditor("reopen", [weak = weak_from_this(), disk = std::move(*decoded), version = file->version, chosen = *encoding,
                           done](std::optional<DocumentError>) {
        const auto self = weak.lock();
        if (!self) return done({});
        const auto finish = [weak, chosen, done](bool reopened) {
            const auto self = weak.lock();
            if (!self) return done({});
            // Set only once the page has taken the text. A legacy choice counts as confirmed, a
            // Unicode one needs no confirming.
            if (reopened) self->encodingConfirmed_ = !isUnicode(chosen);
            self->syncReadOnly();
            done({reopened, {}, {}});
        };
        const auto front = self->windowControllers_.empty() ? nullptr : self->windowControllers_.front();
        if (self->isDirtyByRevision() || !front || !front->attached()) return finish(false);
        self->outside_->applyExternal(disk, version, false, finish);
    });
}

// A returned error means the file could not be read, and `done` is not called. Otherwise nullopt
// only says that the reload has begun; its result arrives through `done`. Unsaved edits do not
// stop it.
std::optional<DocumentError> MarkdownDocument::revertToSaved(std::function<void(bool reverted)> done) {
    const auto file = filePath_ ? readWithVersion(*filePath_) : std::nullopt;
    if (!file) return DocumentError::missing();
    // A confirmed legacy encoding is how the user said the file is to be read.
    std::optional<TovraCore::DecodedText> decoded;
    if (encodingConfirmed_ && !isUnicode(encoding_)) decoded = TovraCore::decodeTextAs(file->bytes, encoding_);
    // Reached also when the confirmed encoding cannot decode the bytes now on disk.
    if (!decoded) decoded = TovraCore::decodeText(file->bytes);
    outside_->reloadForced(std::move(*decoded), file->version, 0, std::move(done));
    return std::nullopt;
}

}  // namespace tovra

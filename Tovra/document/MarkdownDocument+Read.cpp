// MarkdownDocument+Read.cpp - reading a file into the document, and the read-side services.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "document/EncodingLabels.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/ReadFile.hpp"
#include "storage/Journal.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {

// Turns a failed read into an exception that carries the error number of the read.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path) {
    int error = 0;
    auto bytes = readFileBytes(path, {}, &error);
    if (!bytes) throw std::system_error(error, std::generic_category(), "cannot read " + path.string());
    return std::move(*bytes);
}

}  // namespace

// The order matters: the text on disk becomes the clean base first, then the version is taken from
// the same bytes, and its hash is what the journal is asked with. A recovered entry is laid over
// that base last. A failed read throws before any of this, leaving the document as it was.
void MarkdownDocument::readFromPath(const std::filesystem::path& path) {
    trace("read");
    // A destructor writes the closing trace, so it also appears when the read throws.
    struct MarkDone {
        const MarkdownDocument& document;
        ~MarkDone() { document.trace("read done"); }
    } markDone{*this};

    const auto bytes = readWholeFile(path);
    readFromData(bytes);
    fileVersion_ = FileVersion::of(bytes, path);
    // Only the first read looks for a journal entry; a later read of the same document takes the
    // disk text as it is.
    if (!hasRead_ && fileVersion_ && services_.journal) {
        if (auto taken = services_.journal->take(journalPath(path), fileVersion_->sha))
            adoptJournalEntry(taken->file, taken->entry, bytes);
    }
    hasRead_ = true;
}

void MarkdownDocument::adoptJournalEntry(const std::filesystem::path& file, const JournalEntry& entry,
                                         std::span<const std::uint8_t> bytes) {
    if (entry.encoding && *entry.encoding != encodingLabel(encoding_)) {
        const auto candidate = encodingForLabel(*entry.encoding);
        if (isUnicode(candidate)) {
            // The bytes are not decoded again here, since the text comes from the entry; only the
            // format of the next save changes.
            encoding_ = candidate;
            bom_ = false;
        } else if (const auto decoded = TovraCore::decodeTextAs(bytes, candidate)) {
            formatRead(*decoded);
        }
    }
    // The journal names the encoding only when the user had confirmed it.
    if (!isUnicode(encoding_) && entry.encoding == encodingLabel(encoding_)) encodingConfirmed_ = true;
    // Revision 1 against the file's revision 0: the document counts as edited when the texts differ.
    replaceMirror(TovraCore::RopeMirror::create(entry.text, 1));
    // Later journal writes reuse this entry instead of opening a new one, and it is removed once
    // the document has nothing unsaved.
    journalFile_ = file;
}

// `duplicateOf` is tried first; when the bytes do not fit it, the encoding is detected as for any
// other file.
void MarkdownDocument::readFromData(std::span<const std::uint8_t> bytes,
                                    const std::optional<TovraCore::TextEncoding>& duplicateOf) {
    std::optional<TovraCore::DecodedText> decoded;
    if (duplicateOf) decoded = TovraCore::decodeTextAs(bytes, *duplicateOf);
    if (!decoded) decoded = TovraCore::decodeText(bytes);
    readLock();
    formatRead(*decoded);
    // A copy keeps the legacy encoding of the document it was made from, and may be edited in it.
    if (duplicateOf) encodingConfirmed_ = !isUnicode(encoding_);
    // Mirror and saved base both start at revision 0, so a freshly read document is clean.
    replaceMirror(TovraCore::RopeMirror::create(decoded->text, 0));
    markPersisted(mirror_->snapshot(), 0, std::nullopt);
}

// Decides between the detected encoding and the one the user confirmed. Bytes such as C3 A9,
// detected as UTF-8, are clear evidence and win. Plain ASCII is also detected as Unicode but
// proves nothing, so a confirmed legacy encoding is tried on it.
TovraCore::DecodedText MarkdownDocument::decodeOther(std::span<const std::uint8_t> bytes) const {
    auto decoded = TovraCore::decodeText(bytes);
    const bool highBytes = std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80; });
    if (isUnicode(decoded.encoding) && highBytes) return decoded;
    // ISO-2022-JP is made of 7-bit bytes, so the high-byte test cannot vouch for it; its detection
    // is accepted separately.
    if (decoded.encoding == TovraCore::TextEncoding::legacy("ISO-2022-JP")) return decoded;
    if (encodingConfirmed_ && !isUnicode(encoding_)) {
        if (auto mine = TovraCore::decodeTextAs(bytes, encoding_)) return std::move(*mine);
    }
    return decoded;
}

// The disk is asked first; the remembered date serves untitled documents and files that cannot be
// examined.
std::optional<FileTime> MarkdownDocument::fileModificationDate() const {
    if (filePath_) {
        if (const auto attributes = FileVersion::stat(*filePath_)) return attributes->mtime;
    }
    return fileModificationDate_;
}

// The depth rises before `access` runs, so `finished` may be called at once or much later.
void MarkdownDocument::performAsynchronousFileAccess(std::function<void(std::function<void()> finished)> access) {
    ++fileAccessDepth_;
    auto counted = std::make_shared<bool>(true);
    access([weak = weak_from_this(), counted] {
        if (!*counted) return;  // finished twice: count it once
        *counted = false;
        if (auto self = weak.lock()) --self->fileAccessDepth_;
    });
}

}  // namespace tovra

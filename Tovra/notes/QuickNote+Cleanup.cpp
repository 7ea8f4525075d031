// QuickNote+Cleanup.cpp - keeping saved quick notes and removing the ones left empty.
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include "TovraCore/RopeMirror.hpp"
#include "document/MarkdownDocument.hpp"
#include "notes/QuickNote.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Follows links so that two spellings of one file compare equal; a path that can't be resolved,
// such as a deleted note's, is only tidied as text.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto real = fs::canonical(path, error);
    return error ? path.lexically_normal() : real;
}

// Only white space and line ends, as Unicode counts them; `text` is valid UTF-8.
bool blank(std::string_view text) {
    // U8_NEXT moves `i` past a whole character, so the loop has no step of its own; empty text
    // never enters it and counts as blank.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(text.size());) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
        if (c < 0 || !u_isUWhiteSpace(c)) return false;
    }
    return true;
}

}  // namespace

// Takes the note out of `made_`, the only place dropEmpty finds candidates for removal.
void QuickNote::preserve(const std::optional<fs::path>& file) {
    if (!file) return;
    const auto target = resolved(*file);
    std::erase_if(made_, [&](const fs::path& note) { return resolved(note) == target; });
}

void QuickNote::documentClosed() {
    std::erase_if(cleanups_, [](const ScopedTimer& timer) { return !timer.pending(); });
    cleanups_.emplace_back(services_.scheduler.after(services_.cleanupDelay, [this] { dropEmpty(false); }));
}

void QuickNote::dropEmpty(bool atQuit) {
    const auto documents = hooks_.openDocuments ? hooks_.openDocuments() : std::vector<std::shared_ptr<MarkdownDocument>>{};
    // Walks a copy, since the loop erases from `made_`.
    for (const auto& note : std::vector<fs::path>(made_.begin(), made_.end())) {
        const auto path = resolved(note);
        std::shared_ptr<MarkdownDocument> document;
        for (const auto& open : documents) {
            if (open->filePath() && resolved(*open->filePath()) == path) {
                document = open;
                break;
            }
        }
        // Still open: looked at again when its window closes.
        if (document && !atQuit) continue;
        // Each note is judged once: one found with text, or unreadable, is no longer a candidate,
        // even if it is emptied later.
        made_.erase(note);
        const auto text = readFile(path, {.limit = kQuickNoteReadLimit});
        if (!text || !isValidUtf8(*text) || !blank(*text)) continue;
        // Reached with a document only at quit, when the editor may hold text that the blank file
        // lacks; the file then stays.
        if (document && !blank(document->mirror()->text())) continue;
        ::unlink(note.c_str());
    }
}

}  // namespace tovra

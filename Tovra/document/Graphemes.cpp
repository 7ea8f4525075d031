// Graphemes.cpp - ICU's character break iterator over the UTF-8 bytes, without copying them.
#include "document/Graphemes.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include "platform/CHandle.hpp"

namespace tovra {

namespace {

/// ICU's character breaks over `text`, placed at its start; empty where ICU refused.
struct CharacterBreaks {
    // Members are destroyed in reverse order, so the iterator closes before the text it walks.
    // Neither owns the bytes: the caller's string must outlive this object.
    CHandle<UText, utext_close> utf8;
    CHandle<UBreakIterator, ubrk_close> breaks;

    explicit CharacterBreaks(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        utf8.reset(utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status));
        breaks.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        if (!U_FAILURE(status)) ubrk_setUText(breaks.get(), utf8.get(), &status);
        // ICU calls do nothing once the status holds a failure, so one check at the end covers the
        // opens and setUText.
        if (U_FAILURE(status)) breaks.reset();
    }
};

}  // namespace

std::size_t graphemePrefix(std::string_view text, std::size_t count) {
    const CharacterBreaks characters(text);
    if (!characters.breaks) return text.size();
    // Offsets are UTF-8 byte positions. For "e", a two-byte combining accent and "x", a count of 1
    // gives 3, 2 gives 4, and 0 gives 0.
    std::int32_t offset = ubrk_first(characters.breaks.get());
    for (std::size_t taken = 0; taken < count; ++taken) {
        offset = ubrk_next(characters.breaks.get());
        if (offset == UBRK_DONE) return text.size();
    }
    return static_cast<std::size_t>(offset);
}

std::size_t graphemeCount(std::string_view text) {
    const CharacterBreaks characters(text);
    // Without an iterator the byte count stands in, which is never below the number of characters.
    if (!characters.breaks) return text.size();
    std::size_t count = 0;
    ubrk_first(characters.breaks.get());
    while (ubrk_next(characters.breaks.get()) != UBRK_DONE) ++count;
    return count;
}

}  // namespace tovra

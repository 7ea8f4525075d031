// FolderSearch+Snippet.cpp - a result line as its row shows it. Offsets from the core are
// UTF-16 units; the row's text attributes take UTF-8 bytes.
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

#include "notes/FolderSearch.hpp"
#include "platform/PathNames.hpp"

namespace tovra {

namespace {

// The UTF-8 length of the first `units` UTF-16 units of `text`; an offset inside a surrogate
// pair counts the whole pair when `roundUp`, else none of it.
std::size_t utf8Bytes(const icu::UnicodeString& text, int32_t units, bool roundUp) {
    if (units > 0 && units < text.length() && U16_IS_TRAIL(text[units]) && U16_IS_LEAD(text[units - 1]))
        units += roundUp ? 1 : -1;
    std::string out;
    text.tempSubString(0, units).toUTF8String(out);
    return out.size();
}

// The start of the user-perceived character holding `offset`.
int32_t characterStart(const icu::UnicodeString& text, int32_t offset) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return text.getChar32Start(offset);
    characters->setText(text);
    if (characters->isBoundary(offset)) return offset;
    const int32_t before = characters->preceding(offset);
    return before == icu::BreakIterator::DONE ? 0 : before;
}

}  // namespace

std::vector<std::int64_t> FolderSearch::valid(const std::vector<std::int64_t>& ranges, std::int64_t length) {
    std::vector<std::int64_t> kept;
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
        const auto start = ranges[i];
        const auto end = ranges[i + 1];
        if (start >= 0 && start < end && end <= length) {
            kept.push_back(start);
            kept.push_back(end);
        }
    }
    return kept;
}

FolderSearch::Snippet FolderSearch::snippet(std::string_view text, const std::vector<std::int64_t>& ranges) {
    const auto line = icu::UnicodeString::fromUTF8(validUtf8(text));
    const auto matches = valid(ranges, line.length());
    int32_t lead = 0;
    while (lead < line.length() && (line[lead] == u' ' || line[lead] == u'\t')) ++lead;

    int32_t cut = lead;
    bool cutShown = false;
    if (!matches.empty() && matches[0] - lead >= static_cast<std::int64_t>(kSnippetNoCut)) {
        const auto first = static_cast<int32_t>(matches[0]);
        const auto most = static_cast<int32_t>(kSnippetContextMost);
        const auto least = static_cast<int32_t>(kSnippetContextLeast);
        cut = -1;
        for (int32_t i = first - least - 1; i >= first - most; --i)
            if (u_isblank(line[i])) {
                cut = i + 1;
                break;
            }
        if (cut < 0) cut = characterStart(line, first - least);
        cutShown = true;
    }

    icu::UnicodeString shown = cutShown ? icu::UnicodeString(u"\u2026") : icu::UnicodeString();
    const int32_t prefix = shown.length();
    shown.append(line, cut, line.length() - cut);

    Snippet snippet;
    shown.toUTF8String(snippet.text);
    for (std::size_t i = 0; i + 1 < matches.size(); i += 2) {
        if (matches[i] < cut) continue;  // cut off: not marked
        const auto start = static_cast<int32_t>(matches[i]) - cut + prefix;
        const auto end = static_cast<int32_t>(matches[i + 1]) - cut + prefix;
        snippet.bold.push_back({utf8Bytes(shown, start, false), utf8Bytes(shown, end, true)});
    }
    return snippet;
}

}  // namespace tovra

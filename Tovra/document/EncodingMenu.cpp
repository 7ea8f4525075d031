// EncodingMenu.cpp
#include "document/EncodingMenu.hpp"

#include <algorithm>

#include "document/DocumentLimits.hpp"
#include "document/EncodingLabels.hpp"
#include "document/EncodingNames.hpp"
#include "document/Graphemes.hpp"
#include "TovraCore/Functions.hpp"

namespace tovra {

using TovraCore::TextEncoding;

namespace {

// "" is a break between groups.
constexpr const char* kMenuLabels[] = {
    "UTF-8", "",
    "windows-1252", "ISO-8859-1", "macintosh", "",
    "windows-1250", "ISO-8859-2", "",
    "windows-1257", "ISO-8859-4", "ISO-8859-13", "",
    "windows-1251", "KOI8-U", "ISO-8859-5", "IBM866", "",
    "windows-1253", "ISO-8859-7", "windows-1254", "windows-1255", "ISO-8859-8", "windows-1256",
    "ISO-8859-6", "windows-1258", "windows-874", "",
    "Shift_JIS", "EUC-JP", "ISO-2022-JP", "GBK", "Big5", "EUC-KR"};

}  // namespace

// The list is built from kMenuLabels on the first call and kept for the life of the program, so
// the returned reference stays valid. An empty label turns into nullopt, the break between two
// groups.
const std::vector<std::optional<TextEncoding>>& encodingMenu() {
    static const auto menu = [] {
        std::vector<std::optional<TextEncoding>> list;
        for (std::string_view label : kMenuLabels)
            list.push_back(label.empty() ? std::nullopt : std::optional(encodingForLabel(label)));
        return list;
    }();
    return menu;
}

const std::vector<TextEncoding>& allEncodings() {
    static const auto all = [] {
        std::vector<TextEncoding> list;
        for (const auto& entry : encodingMenu())
            if (entry) list.push_back(*entry);
        return list;
    }();
    return all;
}

// `current` is the fallback for a document whose encoding the menu does not offer, such as
// UTF-16LE or KOI8-R: its own label must still lead back to it.
std::optional<TextEncoding> encodingForMenuLabel(std::string_view label, const TextEncoding& current) {
    for (const auto& encoding : allEncodings())
        if (encodingLabel(encoding) == label) return encoding;
    if (encodingLabel(current) == label) return current;
    return std::nullopt;
}

std::vector<LegacyReading> legacyReadings(std::span<const std::uint8_t> bytes, const TextEncoding& guess) {
    std::vector<TextEncoding> candidates{guess};
    // The guess is already in front, so it is skipped here and appears once. It is not tested for
    // being Unicode itself; only the encodings added here are.
    for (const auto& encoding : allEncodings())
        if (!isUnicode(encoding) && encoding != guess) candidates.push_back(encoding);
    std::vector<LegacyReading> readings;
    // A candidate that cannot decode the bytes is left out, the guess included. The list can
    // therefore start with another encoding, or be empty.
    for (const auto& candidate : candidates)
        if (auto decoded = TovraCore::decodeTextAs(bytes, candidate))
            readings.push_back({encodingTitle(candidate), std::move(decoded->text)});
    return readings;
}

std::string legacyPreview(std::string_view text) {
    std::vector<std::string_view> lines;
    // Splits into views of `text`, dropping empty lines. "a\n\nb" has size 4: start 0 gives "a",
    // start 2 finds an empty line, start 3 runs to the end and gives "b", and start 5 ends the
    // loop.
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // A scalar beyond U+007F is exactly a UTF-8 byte with the high bit set.
    const auto beyondAscii = [](std::string_view line) {
        return std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    // Plain ASCII usually looks alike in the candidate encodings and helps little in choosing one,
    // so those lines go as soon as one line has more to show. When no line has, all are kept and
    // the preview is not left empty.
    if (std::any_of(lines.begin(), lines.end(), beyondAscii))
        std::erase_if(lines, [&](std::string_view line) { return !beyondAscii(line); });
    std::string preview;
    for (std::size_t i = 0; i < lines.size() && i < kLegacyPreviewLines; ++i) {
        if (i) preview += '\n';
        // The cut is a byte length that ends on a character boundary, so no UTF-8 sequence or
        // combining mark is split.
        preview += lines[i].substr(0, graphemePrefix(lines[i], kLegacyPreviewGraphemes));
    }
    return preview;
}

}  // namespace tovra

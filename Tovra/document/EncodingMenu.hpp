// EncodingMenu.hpp - the encodings offered to the user, and the readings of a legacy file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/Records.hpp"

namespace tovra {

/// The Reopen With list: 28 encodings in seven groups, an absent entry between two groups.
/// UTF-16 is not offered.
const std::vector<std::optional<TovraCore::TextEncoding>>& encodingMenu();
/// The encodings of encodingMenu() in order, without the breaks.
const std::vector<TovraCore::TextEncoding>& allEncodings();
/// The encoding a menu item's label names: the first of allEncodings() with that label, else
/// `current` when it has it; nothing otherwise.
std::optional<TovraCore::TextEncoding> encodingForMenuLabel(std::string_view label,
                                                            const TovraCore::TextEncoding& current);

/// A file's text as read in one candidate encoding.
struct LegacyReading {
    std::string title;  // the candidate's display name, in the interface language
    std::string text;
};

/// The readings offered when converting a legacy file: `guess` first, then every other
/// encoding of allEncodings() that is not Unicode, each only when the bytes are valid in it.
std::vector<LegacyReading> legacyReadings(std::span<const std::uint8_t> bytes, const TovraCore::TextEncoding& guess);

/// Up to three non-empty lines of `text`, preferring those with a character beyond ASCII, each
/// cut to its first 120 user-perceived characters, joined by line feeds.
std::string legacyPreview(std::string_view text);

}  // namespace tovra

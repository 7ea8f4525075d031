// Utf16.hpp - the core and the editor page count text offsets in UTF-16 units; labels and
// files hold UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tovra {

/// The length of UTF-8 `text` in UTF-16 units.
std::int64_t utf16Length(std::string_view text);
/// The part of UTF-8 `text` from UTF-16 offset `start` to `end`, widened to whole characters
/// where an offset falls inside a surrogate pair; empty when the range is not within the text.
std::string utf16Slice(std::string_view text, std::int64_t start, std::int64_t end);

}  // namespace tovra

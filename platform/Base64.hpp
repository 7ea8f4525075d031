// Base64.hpp - a strict decoder: GLib's skips characters outside the alphabet, so text that is
// no Base64 would still decode to something.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

/// The bytes of `text` in Base64 (standard alphabet, padded to a multiple of four). Nothing
/// when any character is outside the alphabet (line breaks and blanks included), the padding
/// is missing or misplaced, or the bytes would be more than `maxBytes`; that check comes
/// before anything is allocated.
std::optional<std::string> decodeBase64(std::string_view text,
                                        std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

}  // namespace tovra

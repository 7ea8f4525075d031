// Folding.hpp - the one form that texts matched against the user's words take: case and
// accents ignored, the same in every language.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovra {

/// `text` case-folded, decomposed (NFD) and without its non-spacing marks, as UTF-8: "Café"
/// and "CAFE" both give "cafe". No locale takes part. Invalid UTF-8 folds as U+FFFD. Folded
/// texts compare and search byte for byte, so canonically equivalent spellings match.
std::string fold(std::string_view text);

/// The words of `text`: its parts between spaces (U+0020), empty ones dropped.
std::vector<std::string> words(std::string_view text);

/// True when `text` holds only ASCII bytes.
bool isAscii(std::string_view text) noexcept;

/// `text` in canonical decomposition (NFD), for ordering texts ordinally; ASCII is returned as
/// it is.
std::string canonical(std::string_view text);

}  // namespace tovra

// Graphemes.hpp - counting characters the way a reader does.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovra {

/// The byte length of the first `count` user-perceived characters (extended grapheme clusters:
/// a letter with its combining marks, an emoji sequence, a flag) of UTF-8 `text`;
/// `text.size()` when it has no more than `count`.
std::size_t graphemePrefix(std::string_view text, std::size_t count);
/// The number of user-perceived characters of UTF-8 `text`.
std::size_t graphemeCount(std::string_view text);

}  // namespace tovra

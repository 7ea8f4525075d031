// white_space.hpp - Unicode White_Space trimming for placeholders, formats and template paths.
#pragma once

#include <string_view>

namespace tovra::core::daily {

/// Returns `text` without leading and trailing Unicode white space. Invalid UTF-8 counts as
/// text, never as space.
std::string_view trim_white_space(std::string_view text);

/// Returns true when `text` holds at least one character that is not Unicode white space.
inline bool has_non_white_space(std::string_view text) { return !trim_white_space(text).empty(); }

}  // namespace tovra::core::daily

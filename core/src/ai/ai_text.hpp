// ai_text.hpp - small UTF-8 helpers of the AI module: Unicode white space, cutting by
// characters and full lower-casing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::core::ai_util {

/// Byte length of the Unicode White_Space character that starts at `i`, or 0.
std::size_t white_space_at(std::string_view s, std::size_t i) noexcept;

std::string_view trim_start(std::string_view s) noexcept;
std::string_view trim_end(std::string_view s) noexcept;
std::string_view trim(std::string_view s) noexcept;

/// True when `s` is empty or only Unicode white space.
inline bool is_blank(std::string_view s) noexcept { return trim_start(s).empty(); }

/// The first `n` characters (Unicode scalar values) of `s`.
std::string_view first_chars(std::string_view s, std::size_t n) noexcept;

/// Full Unicode lower-casing, independent of the user's locale.
std::string lower(std::string_view s);

std::string join(const std::vector<std::string>& parts, std::string_view separator);

inline bool contains(std::string_view s, std::string_view part) noexcept {
    return s.find(part) != std::string_view::npos;
}

}  // namespace tovra::core::ai_util

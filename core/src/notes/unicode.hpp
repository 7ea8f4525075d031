// unicode.hpp - UTF-8 stepping, character properties and case mapping for the notes module.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovra::core::notes_detail {

/// One decoded character and the number of bytes it took. Invalid bytes decode one at a time
/// as U+FFFD, so stepping always advances.
struct Decoded {
    char32_t cp;
    std::size_t len;
};

Decoded decode_at(std::string_view s, std::size_t i) noexcept;
/// The character that ends just before byte `i` (which must be > 0).
Decoded decode_before(std::string_view s, std::size_t i) noexcept;

std::u32string to_u32(std::string_view s);
std::string to_utf8(std::u32string_view s);

/// Byte length of the first `chars` characters of `s` (all of it when shorter).
std::size_t prefix_bytes(std::string_view s, std::size_t chars) noexcept;

bool is_white_space(char32_t c) noexcept;
bool is_alphabetic(char32_t c) noexcept;
/// Decimal, letter and other numbers.
bool is_numeric(char32_t c) noexcept;
/// A decimal digit, an ASCII letter, or an alphabetic or numeric character.
bool is_alphanumeric(char32_t c) noexcept;

std::string_view trim(std::string_view s) noexcept;
std::string_view trim_start(std::string_view s) noexcept;
std::string_view trim_end(std::string_view s) noexcept;

/// Full Unicode lower-casing (root locale, context-sensitive final sigma). Invalid bytes become
/// U+FFFD first.
std::string lower(std::string_view s);

}  // namespace tovra::core::notes_detail

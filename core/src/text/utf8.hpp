// utf8.hpp - strict UTF-8 checks and small code-point helpers shared by the text functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovra::core::utf8 {

/// How far `bytes` is valid UTF-8. `valid` is the length of the longest valid prefix that ends on
/// a character boundary; `truncated` tells whether the first problem is only a sequence cut off
/// by the end of the input (as opposed to an invalid byte).
struct Check {
    std::size_t valid = 0;
    bool ok = false;
    bool truncated = false;
};

/// Checks `bytes` strictly: no overlong forms, no surrogates, nothing above U+10FFFF.
Check check(std::string_view bytes) noexcept;

inline bool is_valid(std::string_view bytes) noexcept { return check(bytes).ok; }

/// True when every byte is below 0x80. Reads a machine word at a time.
bool is_ascii(std::string_view bytes) noexcept;

/// Appends the UTF-8 form of a scalar value.
inline void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

/// Reads the scalar value at `i` of valid UTF-8 and advances `i` past it.
inline char32_t next(std::string_view s, std::size_t& i) noexcept {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    const std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    char32_t c = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return c;
}

}  // namespace tovra::core::utf8

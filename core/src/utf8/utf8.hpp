// utf8.hpp - the UTF-8 rules of the core: strict checks, repair and small code-point helpers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tovra::core::utf8 {

/// The top bit of each byte of a machine word: set in a byte that is not ASCII.
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

/// Whether a byte continues a sequence (10xxxxxx) rather than starting one.
constexpr bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

/// Length of the ASCII run at the start of [p, end), a machine word at a time. Always inlined:
/// runs between two non-ASCII characters are short, and a call for each costs more than the scan.
[[gnu::always_inline]] inline std::size_t ascii_run(const unsigned char* p,
                                                   const unsigned char* end) noexcept {
    const unsigned char* const start = p;
    while (end - p >= 32) {
        std::uint64_t w[4];
        std::memcpy(w, p, sizeof w);
        if (((w[0] | w[1] | w[2] | w[3]) & kHighBits) != 0) break;
        p += 32;
    }
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        w &= kHighBits;
        // The lowest set bit belongs to the first high byte.
        if (w != 0) return static_cast<std::size_t>(p - start) + std::countr_zero(w) / 8;
        p += 8;
    }
    while (p < end && *p < 0x80) ++p;
    return static_cast<std::size_t>(p - start);
}

/// What starts at a byte: a well-formed sequence of `length` bytes (1 to 4), or, when `length`
/// is 0, a malformed one whose maximal invalid subpart is `bad` bytes long (at least 1).
/// `truncated` tells whether the input ends inside an otherwise valid sequence.
struct Sequence {
    std::size_t length;
    std::size_t bad;
    bool truncated;
};

/// Reads the sequence at `p` (`p < end`) strictly: no overlong forms, no surrogates, nothing
/// above U+10FFFF.
inline Sequence sequence_at(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char b0 = *p;
    if (b0 < 0x80) return {1, 0, false};
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {0, 1, false};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (p + k == end) return {0, k, true};
        const unsigned char b = p[k];
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return {0, k, false};
    }
    return {need + 1, 0, false};
}

/// How far `bytes` is valid UTF-8. `valid` is the length of the longest valid prefix that ends on
/// a character boundary; `truncated` tells whether the first problem is only a sequence cut off
/// by the end of the input (as opposed to an invalid byte).
struct Check {
    std::size_t valid = 0;
    bool ok = false;
    bool truncated = false;
};

/// Checks `bytes` strictly (see sequence_at).
Check check(std::string_view bytes) noexcept;

inline bool is_valid(std::string_view bytes) noexcept { return check(bytes).ok; }

/// True when every byte is below 0x80. Reads a machine word at a time.
bool is_ascii(std::string_view bytes) noexcept;

/// Appends `bytes` to `out` as valid UTF-8, each maximal invalid subpart replaced by U+FFFD.
void append_repaired(std::string& out, std::string_view bytes);

/// Returns `bytes` with each maximal invalid subpart replaced by U+FFFD; valid input comes back
/// unchanged.
std::string repaired(std::string_view bytes);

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

/// One scalar value and the bytes it took.
struct Scalar {
    char32_t value;
    std::size_t length;
};

/// Decodes the sequence at byte `i` of `s` (`i < s.size()`); `length` is 0 when it is malformed
/// or cut off.
inline Scalar scalar_at(std::string_view s, std::size_t i) noexcept {
    const auto* const p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t length = sequence_at(p + i, p + s.size()).length;
    if (length == 0) return {0, 0};
    return {next(s, i), length};
}

}  // namespace tovra::core::utf8

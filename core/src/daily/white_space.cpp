// white_space.cpp - a tiny UTF-8 reader for the White_Space property.
#include "daily/white_space.hpp"

#include <cstdint>

namespace tovra::core::daily {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Decodes the scalar at the front of `s`; its length is 0 when the bytes are not valid UTF-8.
struct Scalar {
    char32_t value;
    std::size_t length;
};

Scalar decode(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    if (s.empty()) return {0, 0};
    const std::uint8_t lead = b(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t len;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) len = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) len = 3, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) len = 4, value = lead & 0x07;
    else return {0, 0};
    if (s.size() < len) return {0, 0};
    for (std::size_t i = 1; i < len; ++i) {
        if ((b(i) & 0xC0) != 0x80) return {0, 0};
        value = (value << 6) | (b(i) & 0x3F);
    }
    const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
    return {value, len};
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const Scalar c = decode(text);
        if (c.length == 0 || !is_white_space(c.value)) break;
        text.remove_prefix(c.length);
    }
    while (!text.empty()) {
        // The last scalar starts at most three continuation bytes before the end.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        const Scalar c = decode(text.substr(start));
        if (c.length != text.size() - start || !is_white_space(c.value)) break;
        text.remove_suffix(c.length);
    }
    return text;
}

}  // namespace tovra::core::daily

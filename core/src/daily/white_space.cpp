// white_space.cpp - trimming by the Unicode White_Space property.
#include "daily/white_space.hpp"

#include <cstdint>

#include "utf8/utf8.hpp"

namespace tovra::core::daily {
namespace {

// Trims white space from both ends of a view, one UTF-8 scalar at a time because many of these
// spaces take several bytes. Only the view shrinks, so the result points into the caller's text
// and must not outlive it.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        const utf8::Scalar c = utf8::scalar_at(text, 0);
        // Stopping at length 0 matters, since removing nothing would repeat forever.
        if (c.length == 0 || !is_white_space(c.value)) break;
        text.remove_prefix(c.length);
    }
    while (!text.empty()) {
        // The last scalar starts at most three continuation bytes before the end.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        const utf8::Scalar c = utf8::scalar_at(text, start);
        // The scalar must reach exactly to the end: in 0x20 0x80 the space covers one byte of two,
        // so both stay.
        if (c.length != text.size() - start || !is_white_space(c.value)) break;
        text.remove_suffix(c.length);
    }
    return text;
}

}  // namespace tovra::core::daily

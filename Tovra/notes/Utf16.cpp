// Utf16.cpp
#include "notes/Utf16.hpp"

#include <unicode/unistr.h>

namespace tovra {

std::int64_t utf16Length(std::string_view text) { return icu::UnicodeString::fromUTF8(text).length(); }

std::string utf16Slice(std::string_view text, std::int64_t start, std::int64_t end) {
    const auto units = icu::UnicodeString::fromUTF8(text);
    if (start < 0 || start > end || end > units.length()) return {};
    auto from = static_cast<int32_t>(start);
    auto to = static_cast<int32_t>(end);
    from = units.getChar32Start(from);
    // An end between the two halves of a pair moves out, just as the start moved back: in a lone
    // emoji of two units, 1 to 2 and even the empty range 1 to 1 give the whole character.
    if (to < units.length() && to > 0 && U16_IS_TRAIL(units[to]) && U16_IS_LEAD(units[to - 1])) ++to;
    std::string out;
    units.tempSubStringBetween(from, to).toUTF8String(out);
    return out;
}

}  // namespace tovra

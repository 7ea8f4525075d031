// ai_text.cpp - UTF-8 helpers of the AI module.
#include "ai/ai_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tovra::core::ai_util {

namespace {

// White space and character boundaries are found here by looking straight at UTF-8 bytes; only
// lower-casing goes through ICU. Both trims match against one table of wide spaces, from the front
// or from the back. They and first_chars return views into the caller's buffer, so a result must
// not outlive the text it was cut from.
unsigned char byte(std::string_view s, std::size_t i) noexcept {
    return static_cast<unsigned char>(s[i]);
}

// The White_Space code points above ASCII, as UTF-8.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
    "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool ascii_space(unsigned char b) noexcept { return (b >= 0x09 && b <= 0x0D) || b == 0x20; }

}  // namespace

std::size_t white_space_at(std::string_view s, std::size_t i) noexcept {
    if (i >= s.size()) return 0;
    const unsigned char b = byte(s, i);
    if (b < 0x80) return ascii_space(b) ? 1 : 0;
    const std::string_view rest = s.substr(i);
    for (std::string_view w : kWideSpaces)
        if (rest.starts_with(w)) return w.size();
    return 0;
}

std::string_view trim_start(std::string_view s) noexcept {
    // white_space_at returns 0 at the end of the text, which stops the loop there: i never passes
    // s.size(), and an all-blank text gives an empty view.
    std::size_t i = 0;
    while (std::size_t n = white_space_at(s, i)) i += n;
    return s.substr(i);
}

std::string_view trim_end(std::string_view s) noexcept {
    for (;;) {
        if (s.empty()) return s;
        const unsigned char last = byte(s, s.size() - 1);
        if (ascii_space(last)) {
            s.remove_suffix(1);
            continue;
        }
        // Every wide space ends in a continuation byte: any other ASCII end is no space.
        if (last < 0x80) return s;
        // Tells a removed wide space, after which the outer loop looks again, from a non-ASCII
        // letter, which ends the trim.
        bool cut = false;
        for (std::string_view w : kWideSpaces) {
            if (s.ends_with(w)) {
                s.remove_suffix(w.size());
                cut = true;
                break;
            }
        }
        if (!cut) return s;
    }
}

std::string_view trim(std::string_view s) noexcept { return trim_end(trim_start(s)); }

std::string_view first_chars(std::string_view s, std::size_t n) noexcept {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((byte(s, i) & 0xC0) == 0x80) continue;  // continuation byte
        // The cut waits for the lead byte of the next character, so "aé b" with n = 2 is cut at
        // byte 3, after both bytes of "é".
        if (chars == n) return s.substr(0, i);
        ++chars;
    }
    return s;
}

std::string lower(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    // The root locale keeps "I" lower-casing to "i" even where the user's language is Turkish.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace tovra::core::ai_util

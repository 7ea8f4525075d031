// unicode.cpp - UTF-8 stepping, character properties and case mapping.
#include "notes/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <memory>

#include "utf8/utf8.hpp"

namespace tovra::core::notes_detail {

Decoded decode_at(std::string_view s, std::size_t i) noexcept {
    const utf8::Scalar c = utf8::scalar_at(s, i);
    if (c.length == 0) return {0xFFFD, 1};
    return {c.value, c.length};
}

Decoded decode_before(std::string_view s, std::size_t i) noexcept {
    std::size_t start = i - 1;
    // Steps back over at most three continuation bytes to a possible lead byte, since a UTF-8
    // sequence has at most four bytes.
    while (start > 0 && i - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
        --start;
    }
    const Decoded d = decode_at(s, start);
    // The forward decode must end exactly at `i`, or the last byte counts alone. For the bytes C3
    // A9 80 and `i` = 3 the walk back reaches C3, whose character ends at 2, so the stray 80 gives
    // U+FFFD with length 1.
    if (start + d.len == i) return d;
    return {0xFFFD, 1};
}

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
        out += d.cp;
        i += d.len;
    }
    return out;
}

std::string to_utf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) utf8::append(out, c);
    return out;
}

std::size_t prefix_bytes(std::string_view s, std::size_t chars) noexcept {
    std::size_t i = 0;
    for (std::size_t n = 0; n < chars && i < s.size(); ++n) i += decode_at(s, i).len;
    return i;
}

bool is_white_space(char32_t c) noexcept {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t c) noexcept {
    // Setting bit 0x20 maps capitals onto small letters: 'A' 0x41 becomes 0x61, while '@' 0x40
    // becomes 0x60, just below 'a'.
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) noexcept {
    if (c < 0x80) return c >= '0' && c <= '9';
    switch (u_charType(static_cast<UChar32>(c))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

bool is_alphanumeric(char32_t c) noexcept { return is_alphabetic(c) || is_numeric(c); }

std::string_view trim_start(std::string_view s) noexcept {
    std::size_t i = 0;
    while (i < s.size()) {
        const Decoded d = decode_at(s, i);
        if (!is_white_space(d.cp)) break;
        i += d.len;
    }
    return s.substr(i);
}

std::string_view trim_end(std::string_view s) noexcept {
    std::size_t end = s.size();
    while (end > 0) {
        // The loop test keeps `end` above 0, as decode_before needs. An invalid byte reads as
        // U+FFFD, which is not white space, so it ends the trimming.
        const Decoded d = decode_before(s, end);
        if (!is_white_space(d.cp)) break;
        end -= d.len;
    }
    return s.substr(0, end);
}

std::string_view trim(std::string_view s) noexcept { return trim_end(trim_start(s)); }

namespace {

struct CaseMapClose {
    void operator()(UCaseMap* m) const noexcept { ucasemap_close(m); }
};

// Opened once; the mapping functions only read it, so threads may share it.
const UCaseMap* root_case_map() {
    static const std::unique_ptr<UCaseMap, CaseMapClose> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCaseMap, CaseMapClose> m(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
        // A failed open leaves null for the rest of the process, and lower() then changes ASCII
        // letters only.
        if (U_FAILURE(status)) m.reset();
        return m;
    }();
    return map.get();
}

}  // namespace

std::string lower(std::string_view s) {
    std::string clean;
    if (!utf8::is_valid(s)) {
        clean = to_utf8(to_u32(s));
        // `s` now views `clean`, which is declared outside this block so that it lives until the
        // return.
        s = clean;
    }
    // ICU takes lengths as int32_t, so longer text gets the ASCII mapping too; the bytes of
    // multi-byte characters lie outside 'A' to 'Z' and stay as they are.
    if (utf8::is_ascii(s) || s.size() > 0x7FFFFFFF || root_case_map() == nullptr) {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return out;
    }
    // Lower-casing can lengthen text: U+0130 grows from two bytes to three.
    std::string out(s.size() + s.size() / 2 + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucasemap_utf8ToLower(root_case_map(), out.data(),
                                               static_cast<int32_t>(out.size()), s.data(),
                                               static_cast<int32_t>(s.size()), &status);
        // On overflow ICU returns the full length needed, so the second attempt has room. Filling
        // the buffer exactly gives only a warning, which U_FAILURE lets pass.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n), '\0');
            continue;
        }
        if (U_FAILURE(status)) break;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    // Reached when ICU fails: the text comes back with its case unchanged.
    return std::string(s);
}

}  // namespace tovra::core::notes_detail

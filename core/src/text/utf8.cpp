/*
 * Checks UTF-8 in two alternating steps: a fast skip over ASCII by words, then a byte-by-byte look
 * at one multi-byte sequence. The scan stops at the first problem and reports the offset where
 * that sequence starts, so the bytes before it are whole characters.
 */
#include "text/utf8.hpp"

#include <cstring>

namespace tovra::core::utf8 {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Length of the ASCII run at the start of [p, end), a word at a time.
std::size_t ascii_run(const unsigned char* p, const unsigned char* end) noexcept {
    const unsigned char* start = p;
    while (end - p >= 32) {
        std::uint64_t w[4];
        std::memcpy(w, p, sizeof w);
        // A high bit somewhere in the block only ends this loop; the narrower loops below find the
        // exact byte.
        if (((w[0] | w[1] | w[2] | w[3]) & kHighBits) != 0) break;
        p += 32;
    }
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if ((w & kHighBits) != 0) break;
        p += 8;
    }
    while (p < end && *p < 0x80) ++p;
    return static_cast<std::size_t>(p - start);
}

}  // namespace

bool is_ascii(std::string_view bytes) noexcept {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    return ascii_run(p, p + bytes.size()) == bytes.size();
}

Check check(std::string_view bytes) noexcept {
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = begin + bytes.size();
    const unsigned char* p = begin;
    while (p < end) {
        p += ascii_run(p, end);
        if (p == end) break;
        const unsigned char b0 = *p;
        std::size_t need;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            // The narrowed second byte bars overlong forms after E0 and F0, surrogates after ED,
            // and values above U+10FFFF after F4.
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            // Stray continuation bytes, C0, C1 and F5 to FF end up here, as none can start a
            // character.
            return {static_cast<std::size_t>(p - begin), false, false};
        }
        const unsigned char* q = p + 1;
        for (std::size_t k = 0; k < need; ++k, ++q) {
            // "a" followed by E2 82 gives valid 1 with truncated set: the bytes present fit, and
            // only the third is lacking.
            if (q == end) return {static_cast<std::size_t>(p - begin), false, true};
            const unsigned char b = *q;
            if (k == 0 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
                return {static_cast<std::size_t>(p - begin), false, false};
        }
        p = q;
    }
    return {bytes.size(), true, false};
}

}  // namespace tovra::core::utf8

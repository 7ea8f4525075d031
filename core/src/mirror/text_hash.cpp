// text_hash.cpp - FNV-1a over UTF-16 code units, read straight from UTF-8.
#include "mirror/text_hash.hpp"

#include <cstring>

#include "mirror/rope.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core {

using utf8::is_continuation;
using utf8::kHighBits;

namespace {

// Feeds UTF-8 text to a 32-bit FNV-1a hash as UTF-16 code units, without building a UTF-16 copy.
// The running hash is the sole state carried from one call to the next, so a rope is hashed by
// passing each chunk's result into the following chunk.
constexpr std::uint32_t kFnvPrime = 16777619u;
std::uint32_t step(std::uint32_t hash, std::uint32_t unit) { return (hash ^ unit) * kFnvPrime; }

}  // namespace

std::uint32_t hash_utf16(std::string_view text, std::uint32_t hash) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            // Eight ASCII bytes are eight code units, so they need no decoding.
            if ((word & kHighBits) == 0) {
                for (std::size_t k = 0; k < 8; ++k) hash = step(hash, p[i + k]);
                i += 8;
                continue;
            }
        }
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            hash = step(hash, lead);
            ++i;
            continue;
        }
        // Not UTF-8: a stray continuation byte belongs to the character before it, as it does
        // when the rope counts characters.
        if (is_continuation(lead)) {
            ++i;
            continue;
        }
        const std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
        // four.
        std::uint32_t c = lead & (0x7F >> len);
        std::size_t k = 1;
        for (; k < len && i + k < n && is_continuation(p[i + k]); ++k) c = (c << 6) | (p[i + k] & 0x3F);
        i += k;
        if (len == 4) {
            // U+1F600 leaves 0xF600, which gives the units 0xD83D and 0xDE00. The 20-bit mask
            // keeps both in the surrogate ranges even when a truncated sequence makes the
            // subtraction wrap.
            const std::uint32_t v = (c - 0x10000) & 0xFFFFF;
            hash = step(hash, 0xD800 | (v >> 10));
            hash = step(hash, 0xDC00 | (v & 0x3FF));
        } else {
            hash = step(hash, c);
        }
    }
    return hash;
}

std::uint32_t hash_rope(const Rope& rope) noexcept {
    std::uint32_t hash = kTextHashBasis;
    rope.for_each_chunk([&hash](std::string_view chunk) { hash = hash_utf16(chunk, hash); });
    return hash;
}

}  // namespace tovra::core

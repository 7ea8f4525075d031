/*
 * Repairs raw bytes into UTF-8 text through the utf8 helpers, and surveys a buffer in one forward
 * pass. The survey skips ASCII in SSE2 blocks and drops to single steps around a non-ASCII byte,
 * then returns to blocks. Without SSE2 the byte loop does all the work.
 */
#include "search/path_text.hpp"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "utf8/utf8.hpp"

namespace tovra::core {

void append_path_text(std::string& out, std::string_view bytes) {
    utf8::append_repaired(out, bytes);
}

std::string path_text(std::string_view bytes) { return utf8::repaired(bytes); }

// After an early return the flags describe only what was read: CR followed by 0xFF gives cr set
// and utf8 still true. Empty input keeps the defaults.
ByteSurvey survey_bytes(std::string_view bytes) noexcept {
    ByteSurvey s;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8(13);
        const __m128i esc = _mm_set1_epi8(27);
        // Blocks of plain ASCII without CR or ESC, most of a note, are passed over with one
        // test per 64 bytes; a block with anything else is looked at sixteen bytes at a time.
        while (end - p >= 64) {
            const auto* v = reinterpret_cast<const __m128i*>(p);
            const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1);
            const __m128i c = _mm_loadu_si128(v + 2), d = _mm_loadu_si128(v + 3);
            const auto special = [&](__m128i x) {
                return _mm_or_si128(_mm_cmpeq_epi8(x, cr), _mm_cmpeq_epi8(x, esc));
            };
            // A byte of 0x80 or above keeps its top bit through the ORs, and a compare hit is
            // 0xFF, so one movemask catches both.
            const __m128i high = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
            const __m128i ctl =
                _mm_or_si128(_mm_or_si128(special(a), special(b)), _mm_or_si128(special(c), special(d)));
            if (_mm_movemask_epi8(_mm_or_si128(high, ctl)) != 0) break;
            p += 64;
        }
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // CR is tested before high bytes, so it wins even over an invalid byte earlier in the
            // same block.
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)) != 0) {
                s.cr = true;
                return s;
            }
            if (!s.esc && _mm_movemask_epi8(_mm_cmpeq_epi8(v, esc)) != 0) s.esc = true;
            // p stays at the block's start, so the byte loop validates its sequences.
            if (_mm_movemask_epi8(v) != 0) break;
            p += 16;
        }
#endif
        // Byte by byte until an ASCII byte follows a complete sequence again.
        while (p < end) {
            const unsigned char b = *p;
            if (b < 0x80) {
                if (b == 13) {
                    s.cr = true;
                    return s;
                }
                if (b == 27) s.esc = true;
                ++p;
                if ((reinterpret_cast<std::uintptr_t>(p) & 15) == 0) break;
                continue;
            }
            s.high = true;
            const std::size_t len = utf8::sequence_at(p, end).length;
            // Returning here also matters for progress, as a zero length would never advance p.
            if (len == 0) {
                s.utf8 = false;
                return s;
            }
            p += len;
        }
    }
    return s;
}

}  // namespace tovra::core

#include "search/path_text.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovra::core {

namespace {

// Length of the valid UTF-8 sequence at p (1 to 4), or 0 when the sequence is invalid; in that
// case `bad` is the length of the maximal invalid subpart to replace (at least 1).
std::size_t sequence_at(const unsigned char* p, const unsigned char* end, std::size_t& bad) noexcept {
    const unsigned char b0 = *p;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 < 0x80) return 1;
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
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (p + k >= end) {
            bad = k;
            return 0;
        }
        const unsigned char b = p[k];
        const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!ok) {
            bad = k;
            return 0;
        }
    }
    return need + 1;
}

}  // namespace

void append_path_text(std::string& out, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const auto* run = p;  // start of the pending valid run
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t len = sequence_at(p, end, bad);
        if (len != 0) {
            p += len;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        out.append("\xEF\xBF\xBD");
        p += bad;
        run = p;
    }
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
}

std::string path_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_path_text(out, bytes);
    return out;
}

ByteSurvey survey_bytes(std::string_view bytes) noexcept {
    ByteSurvey s;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8(13);
        const __m128i esc = _mm_set1_epi8(27);
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)) != 0) {
                s.cr = true;
                return s;
            }
            if (!s.esc && _mm_movemask_epi8(_mm_cmpeq_epi8(v, esc)) != 0) s.esc = true;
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
            std::size_t bad = 0;
            const std::size_t len = sequence_at(p, end, bad);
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

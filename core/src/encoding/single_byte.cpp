// single_byte.cpp - the 28 single-byte encodings and x-user-defined.
#include <algorithm>
#include <bit>

#include "encoding/codec.hpp"
#include "encoding/tables/tables.hpp"

namespace tovra::core::whatwg::detail {
namespace {

int table_row(Encoding encoding) noexcept {
    return static_cast<int>(encoding) - static_cast<int>(Encoding::Ibm866);
}

}  // namespace

bool decode_single_byte(Encoding encoding, ByteView in, std::string& out) {
    const int row = table_row(encoding);
    if (row < 0 || row >= tables::kSingleByteCount) return false;
    // UTF-8 of each high byte, prepared once per call so the loop only copies. The four bytes
    // are written whole and the cursor moves by `count`.
    struct Utf8 {
        std::uint8_t bytes[3];
        std::uint8_t count;
    } high[128];
    for (int i = 0; i < 128; ++i) {
        const char32_t cp = tables::kSingleByte[row][i];
        high[i].count = cp == 0 ? 0 : static_cast<std::uint8_t>(put_utf8(high[i].bytes, cp));
    }
    constexpr std::size_t kChunk = 4096;
    const std::uint8_t* p = in.data();
    const std::uint8_t* end = p + in.size();
    out.reserve(out.size() + in.size() + in.size() / 4 + std::min(3 * in.size(), 3 * kChunk + 8));
    TextSink sink(out);
    while (p < end) {
        const std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(end - p), kChunk);
        const std::uint8_t* stop = p + chunk;
        // Room for three bytes per input byte plus the slack of the whole-word writes.
        std::uint8_t* const first = sink.room(3 * chunk + 8);
        std::uint8_t* o = first;
        while (p < stop) {
            if (stop - p >= 8) {
                // Copy a whole word, then keep only its ASCII prefix.
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                std::memcpy(o, &word, 8);
                const std::uint64_t high_bits = le64(word) & 0x8080808080808080ULL;
                if (high_bits == 0) {
                    o += 8;
                    p += 8;
                    continue;
                }
                const auto n = static_cast<std::size_t>(std::countr_zero(high_bits) / 8);
                o += n;
                p += n;
            } else if (*p < 0x80) {
                *o++ = *p++;
                continue;
            }
            const Utf8& u = high[*p++ - 0x80];
            if (u.count == 0) return false;
            std::memcpy(o, &u, 4);
            o += u.count;
        }
        sink.advance(static_cast<std::size_t>(o - first));
    }
    return true;
}

bool encode_single_byte(Encoding encoding, std::string_view text, ErrorMode mode,
                        Encoded& result) {
    const int row = table_row(encoding);
    if (row < 0 || row >= tables::kSingleByteCount) return false;
    const std::uint16_t* cps = tables::kSingleByteEncodeCp + tables::kSingleByteRunStart[row];
    const std::uint8_t* bytes = tables::kSingleByteEncodeByte + tables::kSingleByteRunStart[row];
    const std::size_t count = tables::kSingleByteRunStart[row + 1] - tables::kSingleByteRunStart[row];
    // Latin-1 letters are the common case in most of these encodings: a direct table for
    // U+0080 to U+00FF (0 = no byte), binary search for the rest.
    std::uint8_t latin[128] = {};
    for (std::size_t i = 0; i < count && cps[i] < 0x100; ++i) latin[cps[i] - 0x80] = bytes[i];
    return encode_ascii_compatible(text, mode, result, [&](char32_t& cp) {
        Mapped m;
        if (cp < 0x100) {
            m.bytes[0] = latin[cp - 0x80];
            m.count = m.bytes[0] != 0;
            return m;
        }
        const long i = find_code_point(cps, count, cp);
        if (i >= 0) {
            m.bytes[0] = bytes[i];
            m.count = 1;
        }
        return m;
    });
}

bool decode_x_user_defined(ByteView in, std::string& out) {
    out.reserve(out.size() + in.size());
    TextSink sink(out);
    for (const std::uint8_t b : in) put_utf8(sink, b < 0x80 ? char32_t(b) : char32_t(0xF780 + b - 0x80));
    return true;
}

bool encode_x_user_defined(std::string_view text, ErrorMode mode, Encoded& result) {
    return encode_ascii_compatible(text, mode, result, [](char32_t& cp) {
        Mapped m;
        if (cp >= 0xF780 && cp <= 0xF7FF) {
            m.bytes[0] = static_cast<std::uint8_t>(cp - 0xF780 + 0x80);
            m.count = 1;
        }
        return m;
    });
}

}  // namespace tovra::core::whatwg::detail

// gb18030.cpp - gb18030 and GBK: one decoder for both; GBK's encoder is gb18030's without
// four-byte sequences and with the single byte 0x80 for the euro sign.
#include <iterator>

#include "encoding/codec.hpp"
#include "encoding/tables/tables.hpp"

namespace tovra::core::whatwg::detail {
namespace {

// Converts between gb18030 or GBK bytes and UTF-8. Two-byte characters go through a table indexed
// by a linear pointer, while four-byte ones are computed from sorted range starts by two helpers
// that invert each other. The encoder tries the two-byte table first and falls back to the ranges
// only for gb18030, so the order of its checks decides which form a character gets.
constexpr bool in_range(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) {
    return v >= lo && v <= hi;
}

/// Returns the code point of a four-byte pointer, or 0 where the ranges give none.
char32_t ranges_code_point(std::uint32_t pointer) {
    // The gap separates the two blocks of pointers in use. The second starts at 189000 (bytes 0x90
    // 0x30 0x81 0x30, U+10000) and ends at 1237575, which is U+10FFFF.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    if (pointer == 7457) return 0xE7C7;
    const auto* begin = std::begin(tables::kGb18030RangesPointer);
    // upper_bound finds the first range starting after the pointer, so the entry before it is the
    // range that holds it.
    const auto* it = std::upper_bound(begin, std::end(tables::kGb18030RangesPointer), pointer);
    const auto i = static_cast<std::size_t>(it - begin) - 1;  // entry 0 is pointer 0
    return tables::kGb18030RangesCp[i] + pointer - tables::kGb18030RangesPointer[i];
}

std::uint32_t ranges_pointer(char32_t cp) {
    // Mirrors the exception in ranges_code_point; both must change together or U+E7C7 no longer
    // survives a round trip.
    if (cp == 0xE7C7) return 7457;
    const auto* begin = std::begin(tables::kGb18030RangesCp);
    const auto* it = std::upper_bound(begin, std::end(tables::kGb18030RangesCp), std::uint32_t(cp));
    const auto i = static_cast<std::size_t>(it - begin) - 1;  // entry 0 is U+0080; cp > U+007F
    return tables::kGb18030RangesPointer[i] + cp - tables::kGb18030RangesCp[i];
}

}  // namespace

bool decode_gb18030(ByteView in, std::string& out) {
    const std::uint8_t* p = in.data();
    const std::uint8_t* end = p + in.size();
    out.reserve(out.size() + in.size() + in.size() / 2);
    TextSink sink(out);
    while (p < end) {
        const std::size_t run = utf8::ascii_run(p, end);
        sink.append(p, run);
        p += run;
        if (p == end) break;
        const std::uint8_t first = *p++;
        if (first == 0x80) {
            put_utf8(sink, 0x20AC);
            continue;
        }
        if (first == 0xFF || p == end) return false;
        const std::uint8_t second = *p++;
        char32_t cp = 0;
        if (in_range(second, 0x30, 0x39)) {
            // The length test comes first because p[0] and p[1] may lie past the end.
            if (end - p < 2 || !in_range(p[0], 0x81, 0xFE) || !in_range(p[1], 0x30, 0x39)) return false;
            const std::uint32_t pointer =
                (((first - 0x81u) * 10 + second - 0x30u) * 126 + p[0] - 0x81u) * 10 + p[1] - 0x30u;
            p += 2;
            cp = ranges_code_point(pointer);
        } else if (in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE)) {
            // 0x7F is not a trail byte, so trails above it move down by one to keep the 190
            // columns contiguous: 0x7E is column 62 and 0x80 is column 63.
            const unsigned offset = second < 0x7F ? 0x40 : 0x41;
            cp = tables::kGb18030[(first - 0x81u) * 190 + second - offset];
        }
        if (cp == 0) return false;
        put_utf8(sink, cp);
    }
    return true;
}

bool encode_gb18030(std::string_view text, bool gbk, ErrorMode mode, Encoded& result) {
    return encode_ascii_compatible(text, mode, result, [gbk](char32_t& cp) {
        Mapped m;
        // Must be refused up front: ranges_pointer has no failure result and would compute a
        // pointer for it.
        if (cp == 0xE5E5) return m;
        // Comes before the table lookup so that GBK writes the euro sign as the one byte the
        // decoder also accepts.
        if (gbk && cp == 0x20AC) {
            m.bytes[0] = 0x80;
            m.count = 1;
            return m;
        }
        const long i = find_code_point(tables::kGb18030EncodeCp,
                                       std::size(tables::kGb18030EncodeCp), cp);
        if (i >= 0) {
            const unsigned pointer = tables::kGb18030EncodePointer[i];
            const unsigned trail = pointer % 190;
            m.bytes[0] = static_cast<std::uint8_t>(pointer / 190 + 0x81);
            m.bytes[1] = static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41));
            m.count = 2;
            return m;
        }
        if (gbk) return m;
        // Peels off the mixed-radix digits from the last byte to the first. Pointer 189000 leaves
        // 0, 0, 0 and 15, giving 0x90 0x30 0x81 0x30.
        std::uint32_t pointer = ranges_pointer(cp);
        m.bytes[3] = static_cast<std::uint8_t>(pointer % 10 + 0x30);
        pointer /= 10;
        m.bytes[2] = static_cast<std::uint8_t>(pointer % 126 + 0x81);
        pointer /= 126;
        m.bytes[1] = static_cast<std::uint8_t>(pointer % 10 + 0x30);
        m.bytes[0] = static_cast<std::uint8_t>(pointer / 10 + 0x81);
        m.count = 4;
        return m;
    });
}

}  // namespace tovra::core::whatwg::detail

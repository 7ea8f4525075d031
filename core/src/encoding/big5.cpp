// big5.cpp - Big5 (with the HKSCS extensions the index carries; the encoder leaves out the
// pointers below lead 0xA1).
#include <iterator>

#include "encoding/codec.hpp"
#include "encoding/tables/tables.hpp"

namespace tovra::core::whatwg::detail {

// Converts between Big5 and UTF-8 through a pointer, the number of a character counted in rows of
// 157. The decoder copies ASCII runs, turns each byte pair into a pointer and looks it up; at the
// first bad pair it returns false, leaving the text decoded so far in the output. The encoder goes
// the other way, giving the shared loop a function that maps one code point.
bool decode_big5(ByteView in, std::string& out) {
    const std::uint8_t* p = in.data();
    const std::uint8_t* end = p + in.size();
    out.reserve(out.size() + in.size() + in.size() / 2);
    TextSink sink(out);
    while (p < end) {
        const std::size_t run = utf8::ascii_run(p, end);
        sink.append(p, run);
        p += run;
        if (p == end) break;
        const std::uint8_t lead = *p++;
        if (lead < 0x81 || lead > 0xFE || p == end) return false;
        const std::uint8_t b = *p++;
        if (!((b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE))) return false;
        // Trail bytes 0x40-0x7E become columns 0-62 and 0xA1-0xFE become 63-156, closing the gap
        // between them. 0xA4 0x40 gives 35 * 157 + 0 = 5495.
        const unsigned pointer = (lead - 0x81u) * 157 + b - (b < 0x7F ? 0x40u : 0x62u);
        // Four pointers stand for a letter with a combining mark.
        switch (pointer) {
        // The table holds one code point per pointer, so these pairs are written here and skip the
        // lookup. 0x88 0x62 gives 7 * 157 + 34 = 1133.
        case 1133: put_utf8(sink, 0x00CA); put_utf8(sink, 0x0304); continue;
        case 1135: put_utf8(sink, 0x00CA); put_utf8(sink, 0x030C); continue;
        case 1164: put_utf8(sink, 0x00EA); put_utf8(sink, 0x0304); continue;
        case 1166: put_utf8(sink, 0x00EA); put_utf8(sink, 0x030C); continue;
        default: break;
        }
        const char32_t cp = tables::kBig5[pointer];
        if (cp == 0) return false;
        put_utf8(sink, cp);
    }
    return true;
}

bool encode_big5(std::string_view text, ErrorMode mode, Encoded& result) {
    return encode_ascii_compatible(text, mode, result, [](char32_t& cp) {
        Mapped m;
        const long i = find_code_point(tables::kBig5EncodeCp, std::size(tables::kBig5EncodeCp), cp);
        // A count of 0 leaves the shared loop to fail or write a reference.
        if (i < 0) return m;
        const unsigned pointer = tables::kBig5EncodePointer[i];
        const unsigned trail = pointer % 157;
        m.bytes[0] = static_cast<std::uint8_t>(pointer / 157 + 0x81);
        // Undoes the decoder's column step: 62 becomes 0x7E and 63 jumps to 0xA1.
        m.bytes[1] = static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x62));
        m.count = 2;
        return m;
    });
}

}  // namespace tovra::core::whatwg::detail

// euc_kr.cpp - EUC-KR in the standard's extended form (the whole of windows-949).
#include <iterator>

#include "encoding/codec.hpp"
#include "encoding/tables/tables.hpp"

namespace tovra::core::whatwg::detail {

// Converts between EUC-KR bytes and UTF-8 through one linear pointer: lead row times 190 plus
// trail column. The decoder copies ASCII runs, turns a byte pair into an index into kEucKr, and
// fails on a byte out of range, a pair cut off by the end of input or an empty table slot. The
// encoder finds the code point's position in one table and reads the pointer at the same position
// in a second.
bool decode_euc_kr(ByteView in, std::string& out) {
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
        if (b < 0x41 || b > 0xFE) return false;
        const char32_t cp = tables::kEucKr[(lead - 0x81u) * 190 + b - 0x41u];
        if (cp == 0) return false;
        put_utf8(sink, cp);
    }
    return true;
}

bool encode_euc_kr(std::string_view text, ErrorMode mode, Encoded& result) {
    return encode_ascii_compatible(text, mode, result, [](char32_t& cp) {
        Mapped m;
        const long i = find_code_point(tables::kEucKrEncodeCp, std::size(tables::kEucKrEncodeCp), cp);
        if (i < 0) return m;
        const unsigned pointer = tables::kEucKrEncodePointer[i];
        // Undoes the decoder's index: pointer 9026 splits into 47 and 96, giving bytes 0xB0 0xA1.
        m.bytes[0] = static_cast<std::uint8_t>(pointer / 190 + 0x81);
        m.bytes[1] = static_cast<std::uint8_t>(pointer % 190 + 0x41);
        m.count = 2;
        return m;
    });
}

}  // namespace tovra::core::whatwg::detail

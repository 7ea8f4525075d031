// utf16.cpp - the UTF-16BE and UTF-16LE decoders (their encoders are UTF-8's). A byte-order
// mark is an ordinary U+FEFF here; the caller decides what a mark means.
#include "encoding/codec.hpp"

namespace tovra::core::whatwg::detail {

bool decode_utf16(ByteView in, bool big_endian, std::string& out) {
    if (in.size() % 2 != 0) return false;
    const std::uint8_t* p = in.data();
    const std::uint8_t* end = p + in.size();
    const auto unit = [big_endian](const std::uint8_t* q) -> char32_t {
        return big_endian ? (char32_t(q[0]) << 8) | q[1] : (char32_t(q[1]) << 8) | q[0];
    };
    out.reserve(out.size() + in.size() / 2 * 3);
    TextSink sink(out);
    while (p < end) {
        const char32_t u = unit(p);
        p += 2;
        if (u < 0xD800 || u > 0xDFFF) {
            put_utf8(sink, u);
            continue;
        }
        if (u > 0xDBFF || p == end) return false;
        const char32_t trail = unit(p);
        if (trail < 0xDC00 || trail > 0xDFFF) return false;
        p += 2;
        put_utf8(sink, 0x10000 + ((u - 0xD800) << 10) + (trail - 0xDC00));
    }
    return true;
}

}  // namespace tovra::core::whatwg::detail

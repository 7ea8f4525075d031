// euc_jp.cpp - EUC-JP: JIS X 0208 in two bytes, half-width katakana after 0x8E, JIS X 0212
// after 0x8F (decoding only).
#include <iterator>

#include "encoding/codec.hpp"
#include "encoding/tables/tables.hpp"

namespace tovra::core::whatwg::detail {
namespace {

// Converts between EUC-JP and UTF-8. The decoder copies ASCII runs, then lets the lead byte choose
// between the katakana range and the two tables, which are laid out in rows of 94. The encoder
// supplies a mapping function to the shared loop and produces one or two bytes per character.
constexpr bool is_euc_byte(std::uint8_t b) { return b >= 0xA1 && b <= 0xFE; }

}  // namespace

bool decode_euc_jp(ByteView in, std::string& out) {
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
        if (p == end) return false;
        const std::uint8_t b = *p++;
        // Zero means no character, so pairs that fit no branch and empty table slots both end at
        // the one check below.
        char32_t cp = 0;
        if (lead == 0x8E) {
            // 0xB1 becomes U+FF71.
            if (b >= 0xA1 && b <= 0xDF) cp = 0xFF61 - 0xA1 + b;
        } else if (lead == 0x8F) {
            // The end is tested again because this form needs a third byte.
            if (!is_euc_byte(b) || p == end) return false;
            const std::uint8_t trail = *p++;
            if (is_euc_byte(trail)) cp = tables::kJis0212[(b - 0xA1u) * 94 + trail - 0xA1u];
        } else if (is_euc_byte(lead) && is_euc_byte(b)) {
            // 0xA4 0xA2 gives 3 * 94 + 1 = 283.
            cp = tables::kJis0208[(lead - 0xA1u) * 94 + b - 0xA1u];
        }
        if (cp == 0) return false;
        put_utf8(sink, cp);
    }
    return true;
}

bool encode_euc_jp(std::string_view text, ErrorMode mode, Encoded& result) {
    return encode_ascii_compatible(text, mode, result, [](char32_t& cp) {
        Mapped m;
        // The yen sign and overline go out as the single bytes 0x5C and 0x7E, which the decoder
        // reads back as backslash and tilde.
        if (cp == 0x00A5 || cp == 0x203E) {
            m.bytes[0] = cp == 0x00A5 ? 0x5C : 0x7E;
            m.count = 1;
            return m;
        }
        if (cp >= 0xFF61 && cp <= 0xFF9F) {
            m.bytes[0] = 0x8E;
            m.bytes[1] = static_cast<std::uint8_t>(cp - 0xFF61 + 0xA1);
            m.count = 2;
            return m;
        }
        // The minus sign is looked up as U+FF0D. Since cp is a reference, an error reference would
        // also carry the new value.
        if (cp == 0x2212) cp = 0xFF0D;
        const long i = find_code_point(tables::kJis0208EncodeCp,
                                       std::size(tables::kJis0208EncodeCp), cp);
        // The first pointer of every code point lies in the 94 x 94 square EUC-JP can reach.
        if (i < 0 || tables::kJis0208EncodePointer[i] >= 94 * 94) return m;
        const unsigned pointer = tables::kJis0208EncodePointer[i];
        // Pointer 283 gives 0xA4 0xA2 again. The bound above keeps the row at 93 or less, so the
        // lead never passes 0xFE.
        m.bytes[0] = static_cast<std::uint8_t>(pointer / 94 + 0xA1);
        m.bytes[1] = static_cast<std::uint8_t>(pointer % 94 + 0xA1);
        m.count = 2;
        return m;
    });
}

}  // namespace tovra::core::whatwg::detail

// shift_jis.cpp - Shift_JIS: single-byte half-width katakana, JIS X 0208 in two bytes and the
// user-defined area mapped to the Private Use Area.
#include <iterator>

#include "encoding/codec.hpp"
#include "encoding/tables/tables.hpp"

namespace tovra::core::whatwg::detail {

// Converts between Shift_JIS bytes and UTF-8. Single bytes are handled by arithmetic before any
// pair is considered; pairs become a linear pointer of 188 columns per lead byte, which selects
// either a Private Use code point or a slot of the JIS table. The encoder takes the single-byte
// cases first, then looks up the pointer and splits it again.
bool decode_shift_jis(ByteView in, std::string& out) {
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
        if (lead == 0x80) {
            put_utf8(sink, 0x80);
            continue;
        }
        if (lead >= 0xA1 && lead <= 0xDF) {
            put_utf8(sink, 0xFF61 - 0xA1 + lead);
            continue;
        }
        if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) || p == end)
            return false;
        const std::uint8_t b = *p++;
        if (!((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC))) return false;
        // Closes the gaps in both bytes: lead 0x9F is row 30 and 0xE0 is row 31, trail 0x7E is
        // column 62 and 0x80 is column 63.
        const unsigned pointer =
            (lead - (lead < 0xA0 ? 0x81u : 0xC1u)) * 188 + b - (b < 0x7F ? 0x40u : 0x41u);
        // Leads 0xF0 to 0xF9, computed as U+E000 to U+E757 without consulting the table.
        if (pointer >= 8836 && pointer <= 10715) {
            put_utf8(sink, 0xE000 - 8836 + pointer);
            continue;
        }
        const char32_t cp = tables::kJis0208[pointer];
        if (cp == 0) return false;
        put_utf8(sink, cp);
    }
    return true;
}

bool encode_shift_jis(std::string_view text, ErrorMode mode, Encoded& result) {
    return encode_ascii_compatible(text, mode, result, [](char32_t& cp) {
        Mapped m;
        // The yen sign and overline share bytes with backslash and tilde, so they decode back as
        // those ASCII characters.
        if (cp == 0x0080 || cp == 0x00A5 || cp == 0x203E) {
            m.bytes[0] = cp == 0x0080 ? 0x80 : cp == 0x00A5 ? 0x5C : 0x7E;
            m.count = 1;
            return m;
        }
        if (cp >= 0xFF61 && cp <= 0xFF9F) {
            m.bytes[0] = static_cast<std::uint8_t>(cp - 0xFF61 + 0xA1);
            m.count = 1;
            return m;
        }
        // The minus sign is looked up as the fullwidth hyphen-minus. cp is a reference, so the
        // caller sees the replacement too.
        if (cp == 0x2212) cp = 0xFF0D;
        const long i = find_code_point(tables::kShiftJisEncodeCp,
                                       std::size(tables::kShiftJisEncodeCp), cp);
        if (i < 0) return m;
        const unsigned pointer = tables::kShiftJisEncodePointer[i];
        const unsigned lead = pointer / 188;
        const unsigned trail = pointer % 188;
        // Row 31 is the first past the lead-byte gap: 31 + 0xC1 is 0xE0.
        m.bytes[0] = static_cast<std::uint8_t>(lead + (lead < 0x1F ? 0x81 : 0xC1));
        m.bytes[1] = static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41));
        m.count = 2;
        return m;
    });
}

}  // namespace tovra::core::whatwg::detail

/*
 * Turns raw file bytes into UTF-8 text and back, keeping the encoding, byte-order mark and
 * line-ending style beside the text so that the bytes can be written again. Decoding without a
 * named encoding goes from the strictest test to the loosest and ends in a reading that accepts
 * any bytes, so it always yields text; decoding as a named encoding can refuse instead. Both
 * routes end in finish, which normalizes line endings, and encode takes the mark and CRLF choice
 * back as arguments. As encode reports no loss, unencodable is there to ask first. The functions
 * share no mutable state.
 */
#include "text/decode.hpp"

#include <cstring>

#include "encoding/whatwg.hpp"
#include "text/detector.hpp"
#include "text/line_endings.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core {

namespace {

using whatwg::Encoding;

// Result of decode_utf before line endings are normalized; text leaves out the mark, and bom
// records that there was one.
struct Unicode {
    std::string text;
    TextEncoding encoding;
    bool bom = false;
};

// Expects the mark to be gone and an even byte count: n rounds down, so an odd last byte would be
// dropped silently. An unpaired surrogate gives nullopt, because it has no UTF-8 form.
std::optional<std::string> utf16_to_utf8(ByteView units, bool little_endian) {
    std::string out;
    out.reserve(units.size() / 2 * 3 / 2 + 8);
    const std::size_t n = units.size() / 2;
    auto unit = [&](std::size_t k) -> char16_t {
        const std::uint8_t a = units[2 * k], b = units[2 * k + 1];
        return static_cast<char16_t>(little_endian ? (a | b << 8) : (a << 8 | b));
    };
    for (std::size_t k = 0; k < n; ++k) {
        const char16_t u = unit(k);
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            if (k + 1 == n) return std::nullopt;
            const char16_t v = unit(k + 1);
            if (v < 0xDC00 || v > 0xDFFF) return std::nullopt;
            // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra ++k then steps over the low half, which would otherwise be met
            // alone and rejected.
            utf8::append(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (v - 0xDC00));
            ++k;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            utf8::append(out, u);
        }
    }
    return out;
}

// A byte-order mark and strict UTF-8 or UTF-16.
std::optional<Unicode> decode_utf(ByteView bytes) {
    const std::size_t n = bytes.size();
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        const std::string_view rest = as_chars(bytes.subspan(3));
        // A mark commits to its encoding: if the rest is invalid, the result is nullopt and the
        // unmarked case below is not tried.
        if (!utf8::is_valid(rest)) return std::nullopt;
        return Unicode{std::string(rest), TextEncoding::utf8(), true};
    }
    if (n >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        const bool le = bytes[0] == 0xFF;
        // The mark is two bytes long, so the parity of the whole equals that of the units after
        // it.
        if (n % 2 != 0) return std::nullopt;
        auto text = utf16_to_utf8(bytes.subspan(2), le);
        if (!text) return std::nullopt;
        return Unicode{std::move(*text), le ? TextEncoding::utf16Le() : TextEncoding::utf16Be(), true};
    }
    const std::string_view all = as_chars(bytes);
    if (!utf8::is_valid(all)) return std::nullopt;
    return Unicode{std::string(all), TextEncoding::utf8(), false};
}

// Strict decode that must re-encode to the very same bytes, so that saving an unchanged file
// writes back what was read.
std::optional<std::string> lossless(Encoding encoding, ByteView bytes) {
    auto text = whatwg::decode_strict(encoding, bytes);
    if (!text) return std::nullopt;
    const auto again = whatwg::encode_strict(encoding, *text);
    if (!again || again->size() != bytes.size() ||
        (!bytes.empty() && std::memcmp(again->data(), bytes.data(), bytes.size()) != 0))
        return std::nullopt;
    return text;
}

// Cannot fail, since each byte value is itself a code point: E9 becomes C3 A9. The reserve allows
// for one byte in eight needing two; more than that only makes the string grow.
std::string latin1_to_utf8(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const std::uint8_t b : bytes) utf8::append(out, b);
    return out;
}

DecodedText finish(std::string text, TextEncoding encoding, bool bom) {
    // Has to come before the move below, which gives the text away.
    const LineEndings ends = normalize_line_endings(text);
    return {std::move(text), std::move(encoding), bom, ends.crlf, ends.mixed};
}

TextEncoding legacy_named(Encoding encoding) {
    return TextEncoding::legacy(std::string(whatwg::encoding_name(encoding)));
}

// The detector's guess, then windows-1252, then bytes as code points.
DecodedText guess_legacy(ByteView bytes) {
    // A guess counts only if it reproduces the bytes, so a wrong one falls through to the next
    // candidate instead of altering the file on save.
    if (const auto guess = guess_encoding(bytes)) {
        if (auto text = lossless(*guess, bytes)) return finish(std::move(*text), legacy_named(*guess), false);
    }
    if (auto text = lossless(Encoding::Windows1252, bytes))
        return finish(std::move(*text), legacy_named(Encoding::Windows1252), false);
    return finish(latin1_to_utf8(bytes), TextEncoding::latin1(), false);
}

// The legacy encoding that `encode` writes for a label; an unknown label writes windows-1252.
Encoding legacy_or_default(const std::string& label) {
    return whatwg::encoding_for_label(label).value_or(Encoding::Windows1252);
}

// Encode, then decode strictly: true when the text comes back unchanged.
bool round_trips(Encoding encoding, std::string_view text) {
    const auto bytes = whatwg::encode_strict(encoding, text);
    if (!bytes) return false;
    const auto back = whatwg::decode_strict(encoding, *bytes);
    return back && *back == text;
}

}  // namespace

DecodedText decode_text(ByteView bytes) {
    const std::string_view chars = as_chars(bytes);
    // ISO-2022-JP is 7-bit and announced by escapes; plain ASCII never goes near the detector.
    if (!bytes.empty() && utf8::is_ascii(chars) && std::memchr(bytes.data(), 0x1B, bytes.size())) {
        // This must precede the UTF-8 test, which would accept the same 7-bit bytes and leave the
        // escapes in the text. If the guess differs or the round trip fails, they are still read
        // as UTF-8 below.
        if (guess_encoding(bytes) == Encoding::Iso2022Jp) {
            if (auto text = lossless(Encoding::Iso2022Jp, bytes))
                return finish(std::move(*text), legacy_named(Encoding::Iso2022Jp), false);
        }
    }
    // UTF comes before the legacy guess because its strict rules seldom fit other text, while
    // single-byte encodings accept almost anything.
    if (auto unicode = decode_utf(bytes))
        return finish(std::move(unicode->text), std::move(unicode->encoding), unicode->bom);
    return guess_legacy(bytes);
}

std::optional<DecodedText> decode_text_as(ByteView bytes, const TextEncoding& encoding) {
    switch (encoding.kind) {
    case TextEncoding::Kind::Latin1:
        return finish(latin1_to_utf8(bytes), encoding, false);
    case TextEncoding::Kind::Legacy: {
        const auto resolved = whatwg::encoding_for_label(encoding.name);
        if (!resolved) return std::nullopt;
        auto text = lossless(*resolved, bytes);
        if (!text) return std::nullopt;
        return finish(std::move(*text), encoding, false);
    }
    case TextEncoding::Kind::Utf8:
    case TextEncoding::Kind::Utf16Le:
    case TextEncoding::Kind::Utf16Be: {
        auto unicode = decode_utf(bytes);
        // decode_utf picks the kind from the bytes alone, so it has to be compared with the
        // request. UTF-16 asked for on bytes without a mark is refused, as they can only come back
        // as UTF-8.
        if (!unicode || unicode->encoding.kind != encoding.kind) return std::nullopt;
        return finish(std::move(unicode->text), std::move(unicode->encoding), unicode->bom);
    }
    }
    return std::nullopt;
}

// Trims a character cut off at the end of a prefix, since one incomplete character would fail the
// strict UTF tests and send the whole prefix to the legacy guess.
std::string decode_text_prefix(ByteView bytes, bool truncated) {
    if (truncated) {
        const std::size_t n = bytes.size();
        if (n >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
            const bool le = bytes[0] == 0xFF;
            std::size_t keep = n - n % 2;
            // Below four bytes there is no unit after the mark to inspect. For FF FE 41 00 3D D8
            // 00, keep is first 6; bytes[5] is D8, a high surrogate without its partner, so keep
            // becomes 4 and "A" remains.
            if (n >= 4) {
                const std::uint8_t high = le ? bytes[keep - 1] : bytes[keep - 2];
                if (high >= 0xD8 && high <= 0xDB) keep -= 2;
            }
            bytes = bytes.first(keep);
        } else {
            const auto check = utf8::check(as_chars(bytes));
            // Only an incomplete ending is cut: 61 E2 82 keeps one byte. Bytes invalid for another
            // reason stay, so that decode_text can try legacy encodings on them.
            if (!check.ok && check.truncated) bytes = bytes.first(check.valid);
        }
    }
    return decode_text(bytes).text;
}

Bytes encode(std::string_view text, const TextEncoding& encoding, bool bom, bool crlf) {
    // Declared outside the if because text becomes a view of it and is read until the end.
    std::string expanded;
    if (crlf) {
        expanded = with_crlf(text);
        text = expanded;
    }
    Bytes out;
    switch (encoding.kind) {
    case TextEncoding::Kind::Utf8: {
        const std::size_t mark = bom ? 3 : 0;
        out.resize(mark + text.size());
        if (bom) {
            out[0] = 0xEF;
            out[1] = 0xBB;
            out[2] = 0xBF;
        }
        if (!text.empty()) std::memcpy(out.data() + mark, text.data(), text.size());
        break;
    }
    case TextEncoding::Kind::Utf16Le:
    case TextEncoding::Kind::Utf16Be: {
        const bool le = encoding.kind == TextEncoding::Kind::Utf16Le;
        // Enough for any valid text: a UTF-8 byte never needs more than two bytes of UTF-16, and
        // the other two are for the mark.
        out.reserve(text.size() * 2 + 2);
        auto put = [&](char16_t u) {
            const auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
            out.push_back(le ? lo : hi);
            out.push_back(le ? hi : lo);
        };
        if (bom) put(0xFEFF);
        for (std::size_t i = 0; i < text.size();) {
            const char32_t c = utf8::next(text, i);
            if (c >= 0x10000) {
                // The reverse of the pairing in utf16_to_utf8: 0x1F600 less 0x10000 is 0xF600,
                // whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
                put(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                put(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                put(static_cast<char16_t>(c));
            }
        }
        break;
    }
    case TextEncoding::Kind::Latin1:
        out.reserve(text.size());
        // next moves i forward, so the loop has no step of its own. The cast keeps only the low
        // byte, so text must stay below U+0100.
        for (std::size_t i = 0; i < text.size();) out.push_back(static_cast<std::uint8_t>(utf8::next(text, i)));
        break;
    case TextEncoding::Kind::Legacy:
        out = whatwg::encode_html(legacy_or_default(encoding.name), text).bytes;
        break;
    }
    return out;
}

std::optional<std::string> unencodable(std::string_view text, const TextEncoding& encoding) {
    switch (encoding.kind) {
    case TextEncoding::Kind::Utf8:
    case TextEncoding::Kind::Utf16Le:
    case TextEncoding::Kind::Utf16Be:
        return std::nullopt;
    case TextEncoding::Kind::Latin1:
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t start = i;
            if (utf8::next(text, i) >= 0x100) return std::string(text.substr(start, i - start));
        }
        return std::nullopt;
    case TextEncoding::Kind::Legacy: {
        const auto resolved = whatwg::encoding_for_label(encoding.name);
        // Testing the whole text first spares the slower search by character when nothing is lost.
        if (!resolved || round_trips(*resolved, text)) return std::nullopt;
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t start = i;
            utf8::next(text, i);
            const std::string_view one = text.substr(start, i - start);
            if (!round_trips(*resolved, one)) return std::string(one);
        }
        // Each character survives alone but the text as a whole does not, so there is no single
        // one to name; the empty string still differs from nullopt, and callers must test for a
        // value, not for emptiness.
        return std::string();
    }
    }
    return std::nullopt;
}

}  // namespace tovra::core

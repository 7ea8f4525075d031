// whatwg.hpp - the encodings of the WHATWG Encoding Standard: labels, strict decoders and
// encoders with the standard's HTML error mode.
//
// No C++ library implements the standard's own tables (ICU and iconv differ in labels and
// mappings), so the converters are ours, with tables generated from the standard's index data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.hpp"

namespace tovra::core::whatwg {

/// Every encoding of the standard.
enum class Encoding : std::uint8_t {
    Utf8,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Replacement,
    Utf16Be,
    Utf16Le,
    XUserDefined,
};
inline constexpr int kEncodingCount = static_cast<int>(Encoding::XUserDefined) + 1;

/// Returns the encoding of a label by the standard's rules (ASCII whitespace trimmed, ASCII
/// case ignored), or nothing for a label the standard does not know.
std::optional<Encoding> encoding_for_label(std::string_view label) noexcept;

/// Returns the standard's canonical name ("windows-1252", "Shift_JIS", "UTF-16LE", ...).
std::string_view encoding_name(Encoding encoding) noexcept;

/// Decodes `bytes` strictly: no byte-order-mark handling and no replacement. Returns the text
/// as UTF-8, or nothing at the first malformed sequence.
std::optional<std::string> decode_strict(Encoding encoding, ByteView bytes);

/// The standard's output encoding: UTF-16BE, UTF-16LE and replacement encode as UTF-8.
Encoding output_encoding(Encoding encoding) noexcept;

struct Encoded {
    Bytes bytes;
    bool unmappable = false;  // some character had no mapping and was written as "&#N;"
};

/// Encodes UTF-8 `text` with the encoder of `output_encoding(encoding)` in the HTML error mode:
/// a character the encoding cannot hold is written as "&#" decimal ";". Reports whether that
/// happened. `text` must be valid UTF-8.
Encoded encode_html(Encoding encoding, std::string_view text);

/// Encodes UTF-8 `text` like `encode_html`, but gives nothing at the first character the
/// encoding cannot hold.
std::optional<Bytes> encode_strict(Encoding encoding, std::string_view text);

}  // namespace tovra::core::whatwg

// text_encoding.hpp - the encoding of a document and the result of decoding its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tovra::core {

/// The encoding of a document: a Unicode form, ISO-8859-1 in its literal byte-equals-code-point
/// sense, or any other encoding named by a label of the WHATWG Encoding Standard.
struct TextEncoding {
    // Kinds in wire order.
    enum class Kind : std::uint8_t { Utf8 = 1, Utf16Le, Utf16Be, Latin1, Legacy };

    Kind kind = Kind::Utf8;
    std::string name;  // the label, only for Legacy

    static TextEncoding utf8() { return {Kind::Utf8, {}}; }
    static TextEncoding utf16Le() { return {Kind::Utf16Le, {}}; }
    static TextEncoding utf16Be() { return {Kind::Utf16Be, {}}; }
    static TextEncoding latin1() { return {Kind::Latin1, {}}; }
    static TextEncoding legacy(std::string label) { return {Kind::Legacy, std::move(label)}; }

    bool operator==(const TextEncoding&) const = default;
};

/// Decoded file text: line ends turned into LF and the byte-order mark removed.
struct DecodedText {
    std::string text;
    TextEncoding encoding;
    bool bom = false;    // a byte-order mark was present and removed
    bool crlf = false;   // the file's line-end style is CR LF
    bool mixed = false;  // the file mixes line-end styles or uses lone CRs

    bool operator==(const DecodedText&) const = default;
};

}  // namespace tovra::core

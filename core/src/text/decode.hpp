// decode.hpp - file bytes into text and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "text/text_encoding.hpp"

namespace tovra::core {

/// Decodes a file's bytes: a byte-order mark, plain UTF-8, or a legacy encoding guessed from
/// the bytes and accepted only when it re-encodes to the same bytes. Never fails: the last
/// resort maps each byte to the code point of the same value.
DecodedText decode_text(ByteView bytes);

/// Decodes the bytes in exactly `encoding`, or gives nothing when they are not that encoding.
std::optional<DecodedText> decode_text_as(ByteView bytes, const TextEncoding& encoding);

/// Decodes the first bytes of a file for a preview; when `truncated`, a character cut off by the
/// end of the bytes is dropped first. Returns the text only.
std::string decode_text_prefix(ByteView bytes, bool truncated);

/// Encodes LF text in `encoding`, with a byte-order mark when `bom` (Unicode forms only) and CR LF
/// line ends when `crlf`. Never fails: a legacy encoding writes what it cannot hold as "&#N;",
/// and latin1 keeps the low eight bits of each code point.
Bytes encode(std::string_view text, const TextEncoding& encoding, bool bom, bool crlf);

/// Returns the first character of `text` that `encoding` cannot hold, the empty string when only
/// the characters' combination fails, or nothing when everything can be written.
std::optional<std::string> unencodable(std::string_view text, const TextEncoding& encoding);

}  // namespace tovra::core

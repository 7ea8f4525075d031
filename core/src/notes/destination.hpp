// destination.hpp - Markdown link destinations and HTML character references.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "notes/decoded_destination.hpp"

namespace tovra::core {

/// Decodes one whole reference, from "&" through ";" (named, decimal or hexadecimal); nothing
/// when it is malformed or names no known reference. Names match case-sensitively.
std::optional<std::string> entity(std::string_view source);

/// The interface name of `entity`.
std::optional<std::string> decode_entity(std::string_view source);

/// Turns a link destination into its path: angle brackets removed, backslash escapes and
/// character references decoded, percent escapes kept. With `split_suffix`, the text from the
/// first unescaped "#" or "?" is returned, undecoded, as the suffix.
DecodedDestination decode_markdown_destination(std::string_view source, bool split_suffix);

}  // namespace tovra::core

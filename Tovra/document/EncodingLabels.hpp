// EncodingLabels.hpp - the labels that name text encodings in menus and the crash journal.
#pragma once

#include <string>
#include <string_view>

#include "TovraCore/Records.hpp"

namespace tovra {

/// True for UTF-8, UTF-16LE and UTF-16BE: the encodings a document may edit without asking.
bool isUnicode(const TovraCore::TextEncoding& encoding);
/// "UTF-8", "UTF-16LE", "UTF-16BE", "ISO-8859-1", or a legacy encoding's WHATWG label.
std::string encodingLabel(const TovraCore::TextEncoding& encoding);
/// The encoding a label names; a label that is none of the fixed four names a legacy encoding.
TovraCore::TextEncoding encodingForLabel(std::string_view label);

}  // namespace tovra

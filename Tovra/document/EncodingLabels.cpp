// EncodingLabels.cpp
#include "document/EncodingLabels.hpp"

namespace tovra {

using TovraCore::TextEncoding;

// Turns encodings into label strings and back. encodingForLabel matches against encodingLabel's
// own output, so the four fixed spellings are written once, and each of those four survives the
// round trip.
bool isUnicode(const TextEncoding& encoding) {
    return encoding.is<TextEncoding::Utf8>() || encoding.is<TextEncoding::Utf16Le>() ||
           encoding.is<TextEncoding::Utf16Be>();
}

std::string encodingLabel(const TextEncoding& encoding) {
    if (encoding.is<TextEncoding::Utf8>()) return "UTF-8";
    if (encoding.is<TextEncoding::Utf16Le>()) return "UTF-16LE";
    if (encoding.is<TextEncoding::Utf16Be>()) return "UTF-16BE";
    if (encoding.is<TextEncoding::Latin1>()) return "ISO-8859-1";
    return encoding.as<TextEncoding::Legacy>().name;
}

// The match is exact, case included: "ISO-8859-1" gives latin1(), while "utf-8" matches none of
// the four and goes on to legacy() as a name.
TextEncoding encodingForLabel(std::string_view label) {
    for (auto candidate : {TextEncoding::utf8(), TextEncoding::utf16Le(), TextEncoding::utf16Be(),
                           TextEncoding::latin1()})
        if (encodingLabel(candidate) == label) return candidate;
    return TextEncoding::legacy(std::string(label));
}

}  // namespace tovra

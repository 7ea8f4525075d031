// whatwg.cpp - label lookup, canonical names and dispatch to the encoding families.
#include "encoding/whatwg.hpp"

#include <algorithm>
#include <array>

#include "encoding/codec.hpp"

namespace tovra::core::whatwg {
namespace {

// Maps encoding labels and names to the Encoding enum and routes text to the converter of each
// family. Labels are folded to lower case and searched in a table whose order is checked at
// compile time. Decoding switches on the encoding itself, while encoding first passes through
// output_encoding, so the two switches cover different cases. Strict calls give nothing on
// failure; the HTML call returns its bytes together with a flag.
struct Label {
    std::string_view label;
    Encoding encoding;
};

constexpr Label kLabels[] = {
#include "encoding/tables/labels.inc"
};

// Indexed by the numeric value of Encoding, so names.inc must follow the enum's order. The
// assertion below checks only the number of entries.
constexpr std::string_view kNames[] = {
#include "encoding/tables/names.inc"
};
static_assert(std::size(kNames) == kEncodingCount);

// The comparison is strict, so a duplicate label fails the build as well as a misplaced one.
constexpr bool labels_sorted() {
    for (std::size_t i = 1; i < std::size(kLabels); ++i) {
        if (!(kLabels[i - 1].label < kLabels[i].label)) return false;
    }
    return true;
}
static_assert(labels_sorted(), "labels.inc must be sorted for binary search");

// Evaluated at compile time to size the stack buffer in encoding_for_label, which grows by itself
// when a longer label is added.
constexpr std::size_t longest_label() {
    std::size_t n = 0;
    for (const auto& l : kLabels) n = std::max(n, l.label.size());
    return n;
}

constexpr bool is_ascii_whitespace(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

std::optional<Encoding> encoding_for_label(std::string_view label) noexcept {
    while (!label.empty() && is_ascii_whitespace(label.front())) label.remove_prefix(1);
    while (!label.empty() && is_ascii_whitespace(label.back())) label.remove_suffix(1);
    std::array<char, longest_label()> lower{};
    // A label longer than the longest known one cannot match, and the test also keeps the
    // transform below inside the buffer.
    if (label.empty() || label.size() > lower.size()) return std::nullopt;
    // ASCII-only folding: a non-ASCII letter never matches a label.
    std::transform(label.begin(), label.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    const std::string_view key(lower.data(), label.size());
    const auto* it = std::lower_bound(std::begin(kLabels), std::end(kLabels), key,
                                      [](const Label& l, std::string_view k) { return l.label < k; });
    // lower_bound gives the first label not less than the key, which may be a different label,
    // hence the equality test.
    if (it == std::end(kLabels) || it->label != key) return std::nullopt;
    return it->encoding;
}

std::string_view encoding_name(Encoding encoding) noexcept {
    const auto i = static_cast<std::size_t>(encoding);
    // A value outside the enum gives an empty view.
    return i < std::size(kNames) ? kNames[i] : std::string_view{};
}

Encoding output_encoding(Encoding encoding) noexcept {
    switch (encoding) {
    case Encoding::Replacement:
    case Encoding::Utf16Be:
    case Encoding::Utf16Le:
        return Encoding::Utf8;
    default:
        return encoding;
    }
}

std::optional<std::string> decode_strict(Encoding encoding, ByteView bytes) {
    using namespace detail;
    std::string out;
    bool ok = false;
    switch (encoding) {
    case Encoding::Utf8: ok = decode_utf8(bytes, out); break;
    case Encoding::Gbk:
    case Encoding::Gb18030: ok = decode_gb18030(bytes, out); break;
    case Encoding::Big5: ok = decode_big5(bytes, out); break;
    case Encoding::EucJp: ok = decode_euc_jp(bytes, out); break;
    case Encoding::Iso2022Jp: ok = decode_iso_2022_jp(bytes, out); break;
    case Encoding::ShiftJis: ok = decode_shift_jis(bytes, out); break;
    case Encoding::EucKr: ok = decode_euc_kr(bytes, out); break;
    // The replacement decoder reports one error for any input and nothing for none.
    case Encoding::Replacement: ok = bytes.empty(); break;
    case Encoding::Utf16Be: ok = decode_utf16(bytes, true, out); break;
    case Encoding::Utf16Le: ok = decode_utf16(bytes, false, out); break;
    case Encoding::XUserDefined: ok = decode_x_user_defined(bytes, out); break;
    // The single-byte encodings, which share one decoder; it picks its table row from the enum
    // value and fails when there is no such row.
    default: ok = decode_single_byte(encoding, bytes, out); break;
    }
    // A decoder may have appended text before it met the malformed sequence; that partial output
    // is dropped here.
    if (!ok) return std::nullopt;
    return out;
}

namespace {

bool encode_with(Encoding encoding, std::string_view text, detail::ErrorMode mode,
                 Encoded& result) {
    using namespace detail;
    // UTF-16 and replacement have already become Utf8 here, so they need no cases and cannot fall
    // into the single-byte default.
    switch (output_encoding(encoding)) {
    // Takes no error mode, since UTF-8 has no unmappable characters.
    case Encoding::Utf8: return encode_utf8(text, result);
    case Encoding::Gbk: return encode_gb18030(text, true, mode, result);
    case Encoding::Gb18030: return encode_gb18030(text, false, mode, result);
    case Encoding::Big5: return encode_big5(text, mode, result);
    case Encoding::EucJp: return encode_euc_jp(text, mode, result);
    case Encoding::Iso2022Jp: return encode_iso_2022_jp(text, mode, result);
    case Encoding::ShiftJis: return encode_shift_jis(text, mode, result);
    case Encoding::EucKr: return encode_euc_kr(text, mode, result);
    case Encoding::XUserDefined: return encode_x_user_defined(text, mode, result);
    default: return encode_single_byte(encoding, text, mode, result);
    }
}

}  // namespace

Encoded encode_html(Encoding encoding, std::string_view text) {
    Encoded result;
    // The outcome is read from result.unmappable rather than the return value; it stays false for
    // encodings written as UTF-8.
    encode_with(encoding, text, detail::ErrorMode::Html, result);
    return result;
}

std::optional<Bytes> encode_strict(Encoding encoding, std::string_view text) {
    Encoded result;
    if (!encode_with(encoding, text, detail::ErrorMode::Fatal, result)) return std::nullopt;
    // A member of a local is not moved implicitly, so without std::move the bytes would be copied.
    return std::move(result.bytes);
}

}  // namespace tovra::core::whatwg

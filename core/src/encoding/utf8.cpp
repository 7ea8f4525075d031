// utf8.cpp - the UTF-8 decoder (strict, byte-order mark kept as U+FEFF) and encoder.
#include "encoding/codec.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core::whatwg::detail {
namespace {

/// Returns the length of the longest valid UTF-8 prefix of [p, end).
std::size_t valid_prefix(const std::uint8_t* begin, const std::uint8_t* end) noexcept {
    return utf8::check(as_chars(ByteView(begin, end))).valid;
}

}  // namespace

bool decode_utf8(ByteView in, std::string& out) {
    if (valid_prefix(in.data(), in.data() + in.size()) != in.size()) return false;
    out.append(as_chars(in));
    return true;
}

bool encode_utf8(std::string_view text, Encoded& result) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = p + text.size();
    result.bytes.reserve(result.bytes.size() + text.size());
    ByteSink sink(result.bytes);
    while (p < end) {
        const std::size_t n = valid_prefix(p, end);
        sink.append(p, n);
        p += n;
        if (p == end) break;
        // Not valid UTF-8 after all: the malformed byte stands for U+FFFD.
        next_code_point(p, end);
        sink.append(reinterpret_cast<const std::uint8_t*>("\xEF\xBF\xBD"), 3);
    }
    return true;
}

}  // namespace tovra::core::whatwg::detail

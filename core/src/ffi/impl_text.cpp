// impl_text.cpp - exports of file decoding.
#include "ffi/impl.hpp"
#include "text/decode.hpp"

namespace tovra::core::ffi::impl {

DecodedText decode_text(ByteView bytes) { return core::decode_text(bytes); }

// Unlike decode_text, which returns a DecodedText for whatever bytes it gets, decoding with a
// given encoding can come back empty.
std::optional<DecodedText> decode_text_as(ByteView bytes, TextEncoding encoding) {
    return core::decode_text_as(bytes, encoding);
}

std::string decode_text_prefix(ByteView bytes, bool truncated) {
    return core::decode_text_prefix(bytes, truncated);
}

}  // namespace tovra::core::ffi::impl

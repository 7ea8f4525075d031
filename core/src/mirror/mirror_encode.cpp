// mirror_encode.cpp - saving the mirror's text: encoding runs outside the lock.
#include "mirror/mirror.hpp"

#include "text/decode.hpp"

namespace tovra::core {

// Taking the rope is taking the text: its nodes never change, so it can be flattened and
// encoded after the lock is released while edits go on.

Bytes RopeMirror::encode(const TextEncoding& encoding, bool bom, bool crlf) const {
    const Rope rope = lock_.run([&] { return rope_; });
    return ::tovra::core::encode(rope.text(), encoding, bom, crlf);
}

std::optional<std::string> RopeMirror::unencodable(const TextEncoding& encoding) const {
    const Rope rope = lock_.run([&] { return rope_; });
    return ::tovra::core::unencodable(rope.text(), encoding);
}

}  // namespace tovra::core

// Any delta either applies or is refused with the text and revision untouched; the mirror's
// counts and hash always agree with its text.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/core_error.hpp"
#include "mirror/mirror.hpp"
#include "mirror/text_hash.hpp"
#include "text/decode.hpp"

using namespace tovra::core;

namespace {

// A cursor over the fuzz bytes: p is the next one and n how many are left. Each read moves both
// together, so p never passes the end.
struct Input {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t byte() {
        // Running out reads as 0 instead of failing, so a round cut short still finishes with
        // zeros.
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    // Text of up to `max` bytes, made valid UTF-8 by the decoder.
    std::string text(std::size_t max) {
        // byte() shrinks n while the arguments are built; std::min takes n by reference, so the
        // limit is what remains after the length byte, in whichever order they are evaluated.
        const std::size_t len = std::min<std::size_t>(byte() % (max + 1), n);
        std::string s = decode_text_prefix(ByteView(p, len), false);
        p += len;
        n -= len;
        return s;
    }
};

std::size_t utf16_length(const std::string& s) {
    std::size_t units = 0;
    // Continuation bytes count 0, lead bytes from 0xF0 count 2 for a surrogate pair, other bytes
    // 1. So C3 A9 gives 1 and F0 9F 98 80 gives 2.
    for (const unsigned char c : s) units += (c & 0xC0) != 0x80 ? ((c >= 0xF0) ? 2 : 1) : 0;
    return units;
}

void check(const RopeMirror& m) {
    const std::string t = m.text();
    if (m.len_utf8() != t.size() || m.len_utf16() != utf16_length(t) || m.hash() != hash_utf16(t)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    RopeMirror mirror(in.text(200), 1);
    check(mirror);
    for (std::uint64_t round = 0; in.n > 0 && round < 16; ++round) {
        const std::string before = mirror.text();
        const std::uint64_t revision = mirror.revision();
        const std::uint64_t length = mirror.len_utf16();
        std::vector<TextChange> changes(in.byte() % 4);
        std::uint64_t at = 0;
        for (auto& c : changes) {
            // Mostly valid ranges, sometimes wild ones.
            c.from = in.byte() % 8 == 0 ? in.byte() : at + in.byte() % 8;
            // The end is never before the start, though it may lie past the end of the text.
            c.to = c.from + in.byte() % 6;
            c.insert = in.text(12);
            at = c.to;
        }
        // When the byte is a multiple of 16 the delta claims a base one ahead of the mirror.
        const std::uint64_t base = in.byte() % 16 == 0 ? revision + 1 : revision;
        std::optional<std::uint32_t> hash;
        if (in.byte() % 4 == 0) hash = in.byte();
        try {
            mirror.apply_delta(base, revision + 1, changes, hash);
        } catch (const CoreError& e) {
            const bool untouched = mirror.text() == before && mirror.revision() == revision;
            // A hash mismatch is found after the delta is in place, so the revision must have
            // moved on; any other refusal must leave text and revision as they were.
            if (e.is<CoreError::HashMismatch>() ? mirror.revision() != revision + 1 : !untouched) std::abort();
        }
        check(mirror);
        if (length > 1u << 20) break;
    }
    const auto copy = mirror.snapshot();
    if (copy->text() != mirror.text() || copy->revision() != mirror.revision()) std::abort();
    return 0;
}

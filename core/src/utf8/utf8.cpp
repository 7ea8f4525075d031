// utf8.cpp - strict UTF-8 checking and repair.
#include "utf8/utf8.hpp"

namespace tovra::core::utf8 {

bool is_ascii(std::string_view bytes) noexcept {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    return ascii_run(p, p + bytes.size()) == bytes.size();
}

Check check(std::string_view bytes) noexcept {
    const auto* const begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = begin + bytes.size();
    const unsigned char* p = begin;
    while (p < end) {
        p += ascii_run(p, end);
        if (p == end) break;
        const Sequence seq = sequence_at(p, end);
        // The offset is that of the sequence's first byte, so a bad or cut-off character is left
        // out of the valid prefix whole.
        if (seq.length == 0) return {static_cast<std::size_t>(p - begin), false, seq.truncated};
        p += seq.length;
    }
    return {bytes.size(), true, false};
}

// Valid stretches are copied in one append each, when a malformed sequence or the end of the input
// closes them. For "a", E2 82, "b" the run "a" is written, then one U+FFFD for the two bad bytes,
// and "b" follows from the final append.
void append_repaired(std::string& out, std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    const auto* run = p;  // start of the pending valid run
    while (p < end) {
        p += ascii_run(p, end);
        if (p == end) break;
        const Sequence seq = sequence_at(p, end);
        if (seq.length != 0) {
            p += seq.length;
            continue;
        }
        out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        out.append("\xEF\xBF\xBD");
        // `bad` is at least 1, so the loop moves on even when no byte fits.
        p += seq.bad;
        run = p;
    }
    // Writes what follows the last replacement, or the whole input when nothing was malformed.
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
}

std::string repaired(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_repaired(out, bytes);
    return out;
}

}  // namespace tovra::core::utf8

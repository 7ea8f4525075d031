// mirror.hpp - the core's revisioned copy of an open document's text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.hpp"
#include "mirror/poisonable_mutex.hpp"
#include "mirror/rope.hpp"
#include "mirror/text_change.hpp"

namespace tovra::core {

struct TextEncoding;

/// The editor's text at a numbered revision, kept in step by deltas. Safe to share between
/// threads: every operation holds the mirror's lock from start to end, so a reader never sees
/// half a delta. After a fault inside the lock (never caused by valid input) every operation
/// throws std::logic_error.
class RopeMirror {
public:
    RopeMirror(std::string_view text, std::uint64_t revision);
    RopeMirror(const RopeMirror&) = delete;
    RopeMirror& operator=(const RopeMirror&) = delete;

    /// Applies `changes`, whose UTF-16 ranges all refer to the text at `base_revision`, and moves
    /// to `revision` (any value). Throws CoreError: `RevisionMismatch` when `base_revision` is not
    /// the current one and `InvalidRange` when a change is out of order, overlaps the one before,
    /// reaches past the end or cuts a surrogate pair, both with nothing changed; `HashMismatch`
    /// when `expected_hash` is given and the new text hashes otherwise, with the delta kept.
    void apply_delta(std::uint64_t base_revision, std::uint64_t revision,
                     const std::vector<TextChange>& changes, std::optional<std::uint32_t> expected_hash);

    /// Returns `hash_rope` of the text.
    std::uint32_t hash() const;
    /// Returns the first min(max_chars, length) characters.
    std::string head(std::uint64_t max_chars) const;
    std::string text() const;
    std::uint64_t len_utf8() const;
    std::uint64_t len_utf16() const;
    std::uint64_t revision() const;

    /// Returns a mirror of its own with the same text and revision; the two share the text's
    /// nodes and never see each other's later edits.
    std::unique_ptr<RopeMirror> snapshot() const;

    /// Returns the text encoded as `encode` does; the lock is held only to take the text.
    Bytes encode(const TextEncoding& encoding, bool bom, bool crlf) const;
    /// Returns what `unencodable` says of the text; the lock is held only to take the text.
    std::optional<std::string> unencodable(const TextEncoding& encoding) const;

private:
    RopeMirror(Rope rope, std::uint64_t revision);

    // The hash of the text before byte `byte`, a chunk's end.
    struct HashMark {
        std::uint64_t byte;
        std::uint32_t hash;
    };
    std::uint32_t hash_locked() const;

    mutable PoisonableMutex lock_;
    Rope rope_;
    std::uint64_t revision_;
    // Every delta is checked against the text's hash: an edit rehashes only from the last mark
    // before it, so typing costs the same in a long note as in a short one.
    mutable std::vector<HashMark> marks_;
    mutable std::optional<std::uint32_t> hash_;
};

}  // namespace tovra::core

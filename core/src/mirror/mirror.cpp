// mirror.cpp - deltas, reads and snapshots of the rope mirror.
#include "mirror/mirror.hpp"

#include <utility>

#include "common/core_error.hpp"
#include "mirror/text_hash.hpp"

namespace tovra::core {

namespace {

// The character index at UTF-16 `offset`, refusing an offset between two surrogate halves.
std::uint64_t char_index_at(const Rope& rope, std::uint64_t offset) {
    const auto index = rope.utf16_to_char_exact(offset);
    if (!index) throw CoreError(CoreError::InvalidRange{});
    return *index;
}

// How far apart the hash marks lie, at the least.
constexpr std::uint64_t kHashMarkBytes = 64 * 1024;

}  // namespace

RopeMirror::RopeMirror(std::string_view text, std::uint64_t revision) : rope_(text), revision_(revision) {}

RopeMirror::RopeMirror(Rope rope, std::uint64_t revision) : rope_(std::move(rope)), revision_(revision) {}

void RopeMirror::apply_delta(std::uint64_t base_revision, std::uint64_t revision,
                             const std::vector<TextChange>& changes,
                             std::optional<std::uint32_t> expected_hash) {
    lock_.run([&] {
        if (base_revision != revision_)
            throw CoreError(CoreError::RevisionMismatch{base_revision, revision_});

        // Every change is checked against the base text before any is applied.
        struct CharRange {
            std::uint64_t from, to;
        };
        std::vector<CharRange> ranges;
        ranges.reserve(changes.size());
        const std::uint64_t length = rope_.len_utf16();
        std::uint64_t previous_end = 0;
        for (const auto& change : changes) {
            if (change.from < previous_end || change.from > change.to || change.to > length)
                throw CoreError(CoreError::InvalidRange{});
            const std::uint64_t from = char_index_at(rope_, change.from);
            const std::uint64_t to = change.to == change.from ? from : char_index_at(rope_, change.to);
            ranges.push_back({from, to});
            previous_end = change.to;
        }

        if (!changes.empty()) {
            // The text before the first change stays, and with it the hashes of the marks there.
            const std::uint64_t kept = rope_.char_to_byte(ranges.front().from);
            while (!marks_.empty() && marks_.back().byte > kept) marks_.pop_back();
            hash_.reset();
        }

        // Last to first, so the character indexes of the base text stay valid for the changes
        // still to come.
        for (std::size_t i = changes.size(); i-- > 0;)
            rope_.replace(ranges[i].from, ranges[i].to, changes[i].insert);
        revision_ = revision;

        // No rollback: the editor recovers by sending its whole text.
        if (expected_hash && hash_locked() != *expected_hash) throw CoreError(CoreError::HashMismatch{});
    });
}

std::uint32_t RopeMirror::hash() const {
    return lock_.run([&] { return hash_locked(); });
}

std::uint32_t RopeMirror::hash_locked() const {
    if (hash_) return *hash_;
    std::uint64_t byte = marks_.empty() ? 0 : marks_.back().byte;
    std::uint32_t hash = marks_.empty() ? kTextHashBasis : marks_.back().hash;
    rope_.for_each_chunk_from(byte, [&](std::string_view piece) {
        hash = hash_utf16(piece, hash);
        byte += piece.size();
        if (byte - (marks_.empty() ? 0 : marks_.back().byte) >= kHashMarkBytes) marks_.push_back({byte, hash});
    });
    hash_ = hash;
    return hash;
}

std::string RopeMirror::head(std::uint64_t max_chars) const {
    return lock_.run([&] { return rope_.head(max_chars); });
}

std::string RopeMirror::text() const {
    return lock_.run([&] { return rope_.text(); });
}

std::uint64_t RopeMirror::len_utf8() const {
    return lock_.run([&] { return rope_.len_bytes(); });
}

std::uint64_t RopeMirror::len_utf16() const {
    return lock_.run([&] { return rope_.len_utf16(); });
}

std::uint64_t RopeMirror::revision() const {
    return lock_.run([&] { return revision_; });
}

std::unique_ptr<RopeMirror> RopeMirror::snapshot() const {
    return lock_.run([&] {
        std::unique_ptr<RopeMirror> copy(new RopeMirror(rope_, revision_));
        copy->marks_ = marks_;
        copy->hash_ = hash_;
        return copy;
    });
}

}  // namespace tovra::core

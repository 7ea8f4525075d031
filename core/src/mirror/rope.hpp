// rope.hpp - a persistent balanced tree of UTF-8 chunks that counts bytes, characters and
// UTF-16 code units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tovra::core {

struct RopeNode;

/// A counted reference to a node of a rope; a node goes with its last reference. Counting is
/// atomic, so ropes sharing nodes may live on different threads.
class RopeNodeRef {
public:
    RopeNodeRef() noexcept = default;
    /// Takes a node that no reference holds yet.
    explicit RopeNodeRef(RopeNode* node) noexcept;
    RopeNodeRef(const RopeNodeRef& other) noexcept;
    RopeNodeRef(RopeNodeRef&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    RopeNodeRef& operator=(RopeNodeRef other) noexcept {
        std::swap(node_, other.node_);
        return *this;
    }
    ~RopeNodeRef();

    RopeNode* get() const noexcept { return node_; }
    RopeNode& operator*() const noexcept { return *node_; }
    RopeNode* operator->() const noexcept { return node_; }
    explicit operator bool() const noexcept { return node_ != nullptr; }

private:
    RopeNode* node_ = nullptr;
};

/// The length of a piece of text in the three units the mirror speaks.
struct TextCounts {
    std::uint64_t bytes = 0;
    std::uint64_t chars = 0;  // Unicode scalar values
    std::uint64_t utf16 = 0;  // UTF-16 code units

    bool operator==(const TextCounts&) const = default;
};

/// Counts UTF-8 `text`. A character is a byte that does not continue a sequence, and a lead byte
/// of F0 or above counts two UTF-16 units; exact for valid UTF-8 and additive over any split.
TextCounts count_text(std::string_view text) noexcept;

/// UTF-8 text in a B-tree of chunks. A copy shares the whole tree in O(1); an edit changes in
/// place only the nodes this rope alone holds and copies those it shares, so no copy ever sees
/// another's edits.
///
/// Positions are character indexes (Unicode scalar values) unless a name says otherwise. The text
/// is meant to be valid UTF-8; other bytes are kept and counted consistently, never read out of
/// bounds. Chunks never split a valid UTF-8 sequence.
class Rope {
public:
    Rope();
    /// Builds the tree bottom-up in one pass over `text`.
    explicit Rope(std::string_view text);
    // No moves: a moved-from rope would have no tree. Copying costs one atomic increment.
    Rope(const Rope&) = default;
    Rope& operator=(const Rope&) = default;

    std::uint64_t len_bytes() const noexcept;
    std::uint64_t len_chars() const noexcept;
    std::uint64_t len_utf16() const noexcept;

    /// Returns the index of the character at UTF-16 `offset`; an offset between the two halves of
    /// a surrogate pair gives the pair's character, so it does not round-trip through
    /// `char_to_utf16`. Throws std::out_of_range past the end.
    std::uint64_t utf16_to_char(std::uint64_t offset) const;
    /// Returns the index of the character that begins at UTF-16 `offset`, or nothing when the
    /// offset lies between the two halves of a surrogate pair: the offsets that survive the round
    /// trip through `utf16_to_char` and `char_to_utf16`, found in one pass. Throws
    /// std::out_of_range past the end.
    std::optional<std::uint64_t> utf16_to_char_exact(std::uint64_t offset) const;
    /// Returns the UTF-16 offset where character `index` begins. Throws std::out_of_range past
    /// the end.
    std::uint64_t char_to_utf16(std::uint64_t index) const;

    /// Returns the byte where character `index` begins. Throws std::out_of_range past the end.
    std::uint64_t char_to_byte(std::uint64_t index) const;

    /// Removes the characters [from, to). Throws std::out_of_range unless from <= to <= length.
    void remove(std::uint64_t from, std::uint64_t to);
    /// Inserts `text` before character `at`. Throws std::out_of_range past the end.
    void insert(std::uint64_t at, std::string_view text);
    /// Replaces the characters [from, to) with `text` in one edit. Throws std::out_of_range unless
    /// from <= to <= length.
    void replace(std::uint64_t from, std::uint64_t to, std::string_view text);

    /// Returns the first min(max_chars, length) characters.
    std::string head(std::uint64_t max_chars) const;
    std::string text() const;

    /// Calls `visit(std::string_view)` for each chunk in text order; the empty text has none.
    template <class F> void for_each_chunk(F&& visit) const {
        using Fn = std::remove_reference_t<F>;
        visit_chunks([](void* context, std::string_view chunk) { (*static_cast<Fn*>(context))(chunk); },
                     const_cast<void*>(static_cast<const void*>(&visit)));
    }

    /// Calls `visit(std::string_view)` for the text from byte `from` on, in pieces that end where
    /// chunks end; the chunks wholly before `from` cost only their counts. `from` must begin a
    /// character.
    template <class F> void for_each_chunk_from(std::uint64_t from, F&& visit) const {
        using Fn = std::remove_reference_t<F>;
        visit_chunks_from(from, [](void* context, std::string_view chunk) { (*static_cast<Fn*>(context))(chunk); },
                          const_cast<void*>(static_cast<const void*>(&visit)));
    }

    /// Levels below the root; 0 when the root is a single chunk.
    unsigned height() const noexcept;
    /// Throws std::logic_error naming the first broken rule of the tree's shape or counts.
    void check_invariants() const;

private:
    using Visitor = void (*)(void* context, std::string_view chunk);
    void visit_chunks(Visitor visit, void* context) const;
    void visit_chunks_from(std::uint64_t from, Visitor visit, void* context) const;

    RopeNodeRef root_;
};

}  // namespace tovra::core

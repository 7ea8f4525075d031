// rope.cpp - the rope's nodes, bulk build, edits, slicing and concatenation.
#include "mirror/rope.hpp"
#include "utf8/utf8.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <vector>

namespace tovra::core {

using utf8::is_continuation;
using utf8::kHighBits;

using NodePtr = RopeNodeRef;

/// A node of the tree: a leaf (height 0) holding a chunk of text, or a branch one above its
/// children, which all have one height. A node that more than one rope can reach is never changed.
struct RopeNode {
    TextCounts counts;
    unsigned height = 0;
    std::atomic<std::size_t> references{0};

    RopeNode() = default;
    // A copy is a new node: nothing refers to it yet.
    RopeNode(const RopeNode& other) : counts(other.counts), height(other.height) {}
    RopeNode& operator=(const RopeNode&) = delete;
};

namespace {

#ifdef TOVRA_ROPE_SMALL_NODES
// Tiny nodes so that tests reach deep trees and every split and merge with little text.
constexpr std::size_t kMinLeaf = 4, kLeafTarget = 16, kMaxLeaf = 24;
constexpr std::size_t kMinChildren = 2, kChildTarget = 4, kMaxChildren = 4;
#else
constexpr std::size_t kMinLeaf = 512, kLeafTarget = 1536, kMaxLeaf = 2048;
constexpr std::size_t kMinChildren = 4, kChildTarget = 12, kMaxChildren = 16;
#endif
// Cutting text evenly into pieces of at most kLeafTarget bytes gives pieces above half the
// target; moving each cut forward to a character boundary (up to 3 bytes) and rounding cost 4.
static_assert(kLeafTarget % 2 == 0 && kLeafTarget / 2 >= kMinLeaf + 4 && kLeafTarget + 4 <= kMaxLeaf);
// Grouping more than kMaxChildren nodes the same way must give groups of at least kMinChildren.
static_assert(kChildTarget % 2 == 0 && kChildTarget / 2 >= kMinChildren && kChildTarget <= kMaxChildren);

struct RopeLeaf final : RopeNode {
    std::string text;
};

struct RopeBranch final : RopeNode {
    std::size_t size = 0;
    // The children's counts again, side by side, so that finding a position reads one block of
    // memory instead of a node per child.
    std::array<TextCounts, kMaxChildren> child_counts{};
    std::array<NodePtr, kMaxChildren> children{};

    std::span<const NodePtr> kids() const { return {children.data(), size}; }
};

const RopeLeaf& as_leaf(const RopeNode& node) { return static_cast<const RopeLeaf&>(node); }
const RopeBranch& as_branch(const RopeNode& node) { return static_cast<const RopeBranch&>(node); }

TextCounts operator+(TextCounts a, const TextCounts& b) {
    return {a.bytes + b.bytes, a.chars + b.chars, a.utf16 + b.utf16};
}
TextCounts operator-(TextCounts a, const TextCounts& b) {
    return {a.bytes - b.bytes, a.chars - b.chars, a.utf16 - b.utf16};
}

std::uint64_t load_word(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
// The top bit of each byte of the result is set when that byte of `w` continues a sequence
// (10xxxxxx), or leads a four-byte one (11110xxx and above). Shifts stay inside each byte's bits.
std::uint64_t continuation_bits(std::uint64_t w) { return w & ~(w << 1) & kHighBits; }
std::uint64_t four_byte_bits(std::uint64_t w) { return w & (w << 1) & (w << 2) & (w << 3) & kHighBits; }
// Adds up the byte lanes of a sum of masks shifted down to bit 0 of each byte (each lane below 256).
std::uint64_t sum_lanes(std::uint64_t lanes) { return (lanes * 0x0101010101010101ull) >> 56; }

// Characters begun and UTF-16 units taken by `words` machine words (at most 32) of UTF-8 at `p`.
struct Tally {
    std::uint64_t starts, units;
};
Tally tally(const unsigned char* p, std::size_t words) {
    std::uint64_t continuations = 0, four_byte = 0;
    for (std::size_t k = 0; k < words; ++k) {
        const auto w = load_word(p + 8 * k);
        continuations += continuation_bits(w) >> 7;
        four_byte += four_byte_bits(w) >> 7;
    }
    const std::uint64_t starts = 8 * words - sum_lanes(continuations);
    return {starts, starts + sum_lanes(four_byte)};
}

const unsigned char* bytes_of(const RopeLeaf& leaf) {
    return reinterpret_cast<const unsigned char*>(leaf.text.data());
}

// Where a walk through a chunk stopped: the byte, and the characters and units before it.
struct Stop {
    std::size_t byte;
    std::uint64_t chars, units;
};

// Walks a chunk while `fits(chars, units)` holds for the totals including the next character;
// stops at the first character that would break it. Whole blocks of bytes go at once.
template <class Fits>
Stop walk_chunk(const RopeLeaf& leaf, Fits fits) {
    const auto* p = bytes_of(leaf);
    const std::size_t n = leaf.text.size();
    std::uint64_t chars = 0, units = 0;
    std::size_t i = 0;
    for (const std::size_t words : {4, 1}) {
        for (; i + 8 * words <= n; i += 8 * words) {
            const Tally t = tally(p + i, words);
            if (!fits(chars + t.starts, units + t.units)) break;
            chars += t.starts;
            units += t.units;
        }
    }
    // A block may end inside a character; its continuation bytes were counted with its lead.
    for (; i < n; ++i) {
        if (is_continuation(p[i])) continue;
        const unsigned width = p[i] >= 0xF0 ? 2 : 1;
        if (!fits(chars + 1, units + width)) break;
        ++chars;
        units += width;
    }
    return {i, chars, units};
}

// A chunk where every byte is a character of one UTF-16 unit: positions in all three units agree.
bool is_single_unit(const RopeLeaf& leaf) {
    return leaf.counts.bytes == leaf.counts.chars && leaf.counts.chars == leaf.counts.utf16;
}

// Byte offset in a chunk where character `index` begins. Character 0 begins at byte 0 and
// character k at the k-th byte that does not continue a sequence.
std::size_t chunk_char_to_byte(const RopeLeaf& leaf, std::uint64_t index) {
    if (leaf.counts.bytes == leaf.counts.chars) return index;
    if (index == 0) return 0;
    if (index >= leaf.counts.chars) return leaf.text.size();
    return walk_chunk(leaf, [index](std::uint64_t chars, std::uint64_t) { return chars <= index; }).byte;
}

// The byte where the character `count` characters after the one at `byte` begins.
std::size_t skip_chars(const RopeLeaf& leaf, std::size_t byte, std::uint64_t count) {
    if (leaf.counts.bytes == leaf.counts.chars) return byte + count;
    const auto* p = bytes_of(leaf);
    const std::size_t n = leaf.text.size();
    for (; byte < n; ++byte) {
        if (is_continuation(p[byte])) continue;
        if (count == 0) return byte;
        --count;
    }
    return n;
}

std::uint64_t chunk_char_to_utf16(const RopeLeaf& leaf, std::uint64_t index) {
    if (is_single_unit(leaf)) return index;
    if (index >= leaf.counts.chars) return leaf.counts.utf16;
    return walk_chunk(leaf, [index](std::uint64_t chars, std::uint64_t) { return chars <= index; }).units;
}

// The characters that end at or before UTF-16 `offset` and the units they take: fewer units than
// `offset` when it falls inside a surrogate pair.
struct Prefix {
    std::uint64_t chars, units;
};

Prefix chunk_utf16_prefix(const RopeLeaf& leaf, std::uint64_t offset) {
    if (is_single_unit(leaf)) return {offset, offset};
    if (offset >= leaf.counts.utf16) return {leaf.counts.chars, leaf.counts.utf16};
    const Stop stop =
        walk_chunk(leaf, [offset](std::uint64_t, std::uint64_t units) { return units <= offset; });
    return {stop.chars, stop.units};
}

NodePtr make_leaf(std::string text, const TextCounts& counts) {
    NodePtr leaf(new RopeLeaf);
    leaf->counts = counts;
    static_cast<RopeLeaf&>(*leaf).text = std::move(text);
    return leaf;
}

NodePtr make_leaf(std::string text) {
    const TextCounts counts = count_text(text);
    return make_leaf(std::move(text), counts);
}

NodePtr make_branch(std::span<const NodePtr> children) {
    NodePtr node(new RopeBranch);
    auto& branch = static_cast<RopeBranch&>(*node);
    branch.height = children.front()->height + 1;
    branch.size = children.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        branch.children[i] = children[i];
        branch.child_counts[i] = children[i]->counts;
        branch.counts = branch.counts + children[i]->counts;
    }
    return node;
}

NodePtr make_branch(std::initializer_list<NodePtr> children) {
    return make_branch(std::span<const NodePtr>(children.begin(), children.size()));
}

const NodePtr& empty_leaf() {
    static const NodePtr empty = make_leaf({});
    return empty;
}

bool is_empty(const RopeNode& node) { return node.counts.bytes == 0; }

// Whether the node may be a child: roots alone may be smaller.
bool is_ok(const RopeNode& node) {
    return node.height == 0 ? as_leaf(node).text.size() >= kMinLeaf : as_branch(node).size >= kMinChildren;
}

// Moves a cut forward to the next character boundary, at most 3 bytes (sequences are at most 4
// bytes long; a longer run of continuation bytes is not UTF-8 and is cut anyway).
std::size_t to_boundary(std::string_view text, std::size_t cut) {
    for (int step = 0; step < 3 && cut < text.size() && is_continuation(text[cut]); ++step) ++cut;
    return cut;
}

// Cuts `text` into as few chunks of about kLeafTarget bytes as there can be, all of like size.
void append_leaves(std::string_view text, std::vector<NodePtr>& out) {
    const std::size_t n = text.size();
    if (n == 0) return;
    const std::size_t pieces = (n + kLeafTarget - 1) / kLeafTarget;
    std::size_t start = 0;
    for (std::size_t k = 1; k <= pieces; ++k) {
        const std::size_t end = k == pieces ? n : to_boundary(text, n / pieces * k + n % pieces * k / pieces);
        if (end > start) out.push_back(make_leaf(std::string(text.substr(start, end - start))));
        start = end;
    }
}

// Groups nodes of one height under as few parents of like size as there can be.
std::vector<NodePtr> group(std::span<const NodePtr> nodes) {
    const std::size_t n = nodes.size();
    const std::size_t groups = (n + kChildTarget - 1) / kChildTarget;
    std::vector<NodePtr> parents;
    parents.reserve(groups);
    std::size_t start = 0;
    for (std::size_t k = 1; k <= groups; ++k) {
        const std::size_t end = n * k / groups;
        parents.push_back(make_branch(nodes.subspan(start, end - start)));
        start = end;
    }
    return parents;
}

NodePtr build(std::string_view text) {
    std::vector<NodePtr> level;
    level.reserve(text.size() / kLeafTarget + 1);
    append_leaves(text, level);
    if (level.empty()) return empty_leaf();
    while (level.size() > 1) level = group(level);
    return level.front();
}

// Both lists hold ok nodes of one height; the result is one level above them, or two when they
// do not fit under one parent.
NodePtr merge_nodes(std::span<const NodePtr> left, std::span<const NodePtr> right) {
    std::vector<NodePtr> all;
    all.reserve(left.size() + right.size());
    all.insert(all.end(), left.begin(), left.end());
    all.insert(all.end(), right.begin(), right.end());
    if (all.size() <= kMaxChildren) return make_branch(all);
    return make_branch(group(all));
}

NodePtr merge_leaves(const RopeLeaf& left, const RopeLeaf& right) {
    std::string text;
    text.reserve(left.text.size() + right.text.size());
    text.append(left.text).append(right.text);
    if (text.size() <= kMaxLeaf) return make_leaf(std::move(text));
    std::vector<NodePtr> leaves;
    append_leaves(text, leaves);
    return make_branch(leaves);
}

// Joins two trees whose roots may be small. The result is as high as the higher one or one more;
// only the nodes along the seam are new.
NodePtr concat(const NodePtr& left, const NodePtr& right) {
    if (is_empty(*left)) return right;
    if (is_empty(*right)) return left;
    const unsigned hl = left->height, hr = right->height;
    if (hl == hr) {
        if (is_ok(*left) && is_ok(*right)) return make_branch({left, right});
        if (hl == 0) return merge_leaves(as_leaf(*left), as_leaf(*right));
        return merge_nodes(as_branch(*left).kids(), as_branch(*right).kids());
    }
    if (hl < hr) {
        const auto kids = as_branch(*right).kids();
        if (hl + 1 == hr && is_ok(*left)) return merge_nodes({&left, 1}, kids);
        const NodePtr joined = concat(left, kids.front());
        if (joined->height < hr) return merge_nodes({&joined, 1}, kids.subspan(1));
        return merge_nodes(as_branch(*joined).kids(), kids.subspan(1));
    }
    const auto kids = as_branch(*left).kids();
    if (hr + 1 == hl && is_ok(*right)) return merge_nodes(kids, {&right, 1});
    const NodePtr joined = concat(kids.back(), right);
    if (joined->height < hl) return merge_nodes(kids.first(kids.size() - 1), {&joined, 1});
    return merge_nodes(kids.first(kids.size() - 1), as_branch(*joined).kids());
}

// The characters [from, to) of `node` as a tree of their own, sharing every node that lies
// wholly inside the range.
NodePtr slice(const NodePtr& node, std::uint64_t from, std::uint64_t to) {
    if (from >= to) return empty_leaf();
    if (from == 0 && to >= node->counts.chars) return node;
    if (node->height == 0) {
        const auto& leaf = as_leaf(*node);
        const std::size_t begin = chunk_char_to_byte(leaf, from);
        const std::size_t end = skip_chars(leaf, begin, to - from);
        return make_leaf(leaf.text.substr(begin, end - begin));
    }
    const auto& branch = as_branch(*node);
    const auto& sizes = branch.child_counts;
    std::size_t first = 0;
    std::uint64_t first_start = 0;
    while (first_start + sizes[first].chars <= from) first_start += sizes[first++].chars;
    std::size_t last = first;
    std::uint64_t last_start = first_start;
    while (last_start + sizes[last].chars < to) last_start += sizes[last++].chars;
    const auto& kids = branch.children;
    if (first == last) return slice(kids[first], from - first_start, to - first_start);

    NodePtr out = slice(kids[first], from - first_start, sizes[first].chars);
    if (last - first == 2) {
        out = concat(out, kids[first + 1]);
    } else if (last - first > 2) {
        out = concat(out, make_branch(branch.kids().subspan(first + 1, last - first - 1)));
    }
    return concat(out, slice(kids[last], 0, to - last_start));
}

// Whether this rope alone reaches the node, so that it may be changed where it is. Holding the
// only reference, no other thread can take one meanwhile; the acquire pairs with the release of
// the last other holder, so our writes come after whatever it read.
bool held_alone(const NodePtr& node) { return node->references.load(std::memory_order_acquire) == 1; }

// Replaces the characters [from, to) with `insert` inside the one chunk that holds them: in place
// along the part of the path this rope holds alone, by copying below the first shared node.
// Returns false, having changed nothing, when the range spans chunks or the chunk would leave its
// size bounds; the caller then slices and joins instead. Nothing changes either when it throws.
bool edit_chunk(NodePtr& slot, std::uint64_t from, std::uint64_t to, std::string_view insert, bool is_root,
                bool owned) {
    owned = owned && held_alone(slot);
    if (slot->height == 0) {
        const auto& leaf = as_leaf(*slot);
        const std::size_t begin = chunk_char_to_byte(leaf, from);
        const std::size_t end = skip_chars(leaf, begin, to - from);
        const std::size_t size = leaf.text.size() - (end - begin) + insert.size();
        if (size > kMaxLeaf || (!is_root && size < kMinLeaf)) return false;
        // Counting only what changes keeps typing independent of the chunk size.
        const std::string_view removed = std::string_view(leaf.text).substr(begin, end - begin);
        const TextCounts counts = leaf.counts - count_text(removed) + count_text(insert);
        if (owned) {
            auto& own = static_cast<RopeLeaf&>(*slot);
            // A chunk never grows past kMaxLeaf in place: one allocation for all its growth.
            if (size > own.text.capacity()) own.text.reserve(kMaxLeaf);
            own.text.replace(begin, end - begin, insert);
            own.counts = counts;
        } else {
            std::string text;
            text.reserve(size);
            text.append(leaf.text, 0, begin).append(insert).append(leaf.text, end);
            slot = make_leaf(std::move(text), counts);
        }
        return true;
    }
    const auto& branch = as_branch(*slot);
    std::uint64_t start = 0;
    std::size_t i = 0;
    while (i < branch.size && to > start + branch.child_counts[i].chars)
        start += branch.child_counts[i++].chars;
    if (i == branch.size || from < start) return false;

    if (owned) {
        auto& own = static_cast<RopeBranch&>(*slot);
        if (!edit_chunk(own.children[i], from - start, to - start, insert, false, true)) return false;
        own.counts = own.counts - own.child_counts[i] + own.children[i]->counts;
        own.child_counts[i] = own.children[i]->counts;
        return true;
    }
    NodePtr child = branch.children[i];
    if (!edit_chunk(child, from - start, to - start, insert, false, false)) return false;
    NodePtr node(new RopeBranch(branch));
    auto& copy = static_cast<RopeBranch&>(*node);
    copy.counts = copy.counts - copy.child_counts[i] + child->counts;
    copy.child_counts[i] = child->counts;
    copy.children[i] = std::move(child);
    slot = std::move(node);
    return true;
}

void visit(const RopeNode& node, void (*fn)(void*, std::string_view), void* context) {
    if (node.height == 0) {
        const auto& text = as_leaf(node).text;
        if (!text.empty()) fn(context, text);
        return;
    }
    for (const auto& child : as_branch(node).kids()) visit(*child, fn, context);
}

void visit_from(const RopeNode& node, std::uint64_t from, void (*fn)(void*, std::string_view), void* context) {
    if (node.height == 0) {
        const auto& text = as_leaf(node).text;
        if (from < text.size()) fn(context, std::string_view(text).substr(from));
        return;
    }
    const auto& branch = as_branch(node);
    for (std::size_t i = 0; i < branch.size; ++i) {
        const std::uint64_t bytes = branch.child_counts[i].bytes;
        if (from >= bytes) {
            from -= bytes;
            continue;
        }
        visit_from(*branch.children[i], from, fn, context);
        from = 0;
    }
}

void append_head(const RopeNode& node, std::uint64_t chars, std::string& out) {
    if (node.height == 0) {
        const auto& leaf = as_leaf(node);
        out.append(leaf.text, 0, chunk_char_to_byte(leaf, chars));
        return;
    }
    for (const auto& child : as_branch(node).kids()) {
        if (chars == 0) return;
        const std::uint64_t take = std::min(chars, child->counts.chars);
        append_head(*child, take, out);
        chars -= take;
    }
}

[[noreturn]] void broken(const char* rule) { throw std::logic_error(std::string("rope: ") + rule); }

void check_node(const RopeNode& node, bool is_root) {
    if (node.height == 0) {
        const auto& leaf = as_leaf(node);
        if (leaf.counts != count_text(leaf.text)) broken("leaf counts");
        if (leaf.text.size() > kMaxLeaf) broken("leaf too large");
        if (!is_root && leaf.text.size() < kMinLeaf) broken("leaf too small");
        return;
    }
    const auto& branch = as_branch(node);
    if (branch.size > kMaxChildren) broken("too many children");
    if (branch.size < (is_root ? 2 : kMinChildren)) broken("too few children");
    TextCounts sum;
    for (std::size_t i = 0; i < branch.size; ++i) {
        const auto& child = *branch.children[i];
        check_node(child, false);
        if (child.height + 1 != node.height) broken("uneven heights");
        if (child.counts != branch.child_counts[i]) broken("stale child counts");
        sum = sum + child.counts;
    }
    for (std::size_t i = branch.size; i < kMaxChildren; ++i)
        if (branch.children[i]) broken("child past the end");
    if (sum != node.counts) broken("branch counts");
}

// Where a UTF-16 offset below the rope's length falls: the characters of the leaves before its
// leaf, the offset within that leaf, and the leaf's prefix up to it.
struct Utf16Position {
    std::uint64_t chars_before = 0;
    std::uint64_t offset_in_leaf = 0;
    Prefix prefix{};
};

Utf16Position find_utf16(const RopeNode* node, std::uint64_t offset) {
    Utf16Position at;
    while (node->height > 0) {
        const auto& branch = as_branch(*node);
        std::size_t i = 0;
        while (offset >= branch.child_counts[i].utf16) {
            offset -= branch.child_counts[i].utf16;
            at.chars_before += branch.child_counts[i++].chars;
        }
        node = branch.children[i].get();
    }
    at.offset_in_leaf = offset;
    at.prefix = chunk_utf16_prefix(as_leaf(*node), offset);
    return at;
}

}  // namespace

RopeNodeRef::RopeNodeRef(RopeNode* node) noexcept : node_(node) {
    node_->references.fetch_add(1, std::memory_order_relaxed);
}

RopeNodeRef::RopeNodeRef(const RopeNodeRef& other) noexcept : node_(other.node_) {
    if (node_) node_->references.fetch_add(1, std::memory_order_relaxed);
}

RopeNodeRef::~RopeNodeRef() {
    if (!node_ || node_->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (node_->height == 0) {
        delete static_cast<RopeLeaf*>(node_);
    } else {
        delete static_cast<RopeBranch*>(node_);
    }
}

TextCounts count_text(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::uint64_t chars = 0, units = 0;
    std::size_t i = 0;
    for (const std::size_t words : {32, 1}) {
        for (; i + 8 * words <= n; i += 8 * words) {
            const Tally t = tally(p + i, words);
            chars += t.starts;
            units += t.units;
        }
    }
    for (; i < n; ++i) {
        if (is_continuation(p[i])) continue;
        ++chars;
        units += p[i] >= 0xF0 ? 2 : 1;
    }
    return {n, chars, units};
}

Rope::Rope() : root_(empty_leaf()) {}

Rope::Rope(std::string_view text) : root_(build(text)) {}

std::uint64_t Rope::len_bytes() const noexcept { return root_->counts.bytes; }
std::uint64_t Rope::len_chars() const noexcept { return root_->counts.chars; }
std::uint64_t Rope::len_utf16() const noexcept { return root_->counts.utf16; }
unsigned Rope::height() const noexcept { return root_->height; }

std::uint64_t Rope::utf16_to_char(std::uint64_t offset) const {
    if (offset > len_utf16()) throw std::out_of_range("rope: UTF-16 offset past the end");
    if (offset == len_utf16()) return len_chars();
    const Utf16Position at = find_utf16(root_.get(), offset);
    return at.chars_before + at.prefix.chars;
}

std::optional<std::uint64_t> Rope::utf16_to_char_exact(std::uint64_t offset) const {
    if (offset > len_utf16()) throw std::out_of_range("rope: UTF-16 offset past the end");
    if (offset == len_utf16()) return len_chars();
    const Utf16Position at = find_utf16(root_.get(), offset);
    if (at.prefix.units != at.offset_in_leaf) return std::nullopt;  // inside a surrogate pair
    return at.chars_before + at.prefix.chars;
}

std::uint64_t Rope::char_to_utf16(std::uint64_t index) const {
    if (index > len_chars()) throw std::out_of_range("rope: character index past the end");
    if (index == len_chars()) return len_utf16();
    const RopeNode* node = root_.get();
    std::uint64_t units = 0;
    while (node->height > 0) {
        const auto& branch = as_branch(*node);
        std::size_t i = 0;
        while (index >= branch.child_counts[i].chars) {
            index -= branch.child_counts[i].chars;
            units += branch.child_counts[i++].utf16;
        }
        node = branch.children[i].get();
    }
    return units + chunk_char_to_utf16(as_leaf(*node), index);
}

std::uint64_t Rope::char_to_byte(std::uint64_t index) const {
    if (index > len_chars()) throw std::out_of_range("rope: character index past the end");
    if (index == len_chars()) return len_bytes();
    const RopeNode* node = root_.get();
    std::uint64_t bytes = 0;
    while (node->height > 0) {
        const auto& branch = as_branch(*node);
        std::size_t i = 0;
        while (index >= branch.child_counts[i].chars) {
            index -= branch.child_counts[i].chars;
            bytes += branch.child_counts[i++].bytes;
        }
        node = branch.children[i].get();
    }
    return bytes + chunk_char_to_byte(as_leaf(*node), index);
}

void Rope::remove(std::uint64_t from, std::uint64_t to) { replace(from, to, {}); }

void Rope::insert(std::uint64_t at, std::string_view text) { replace(at, at, text); }

void Rope::replace(std::uint64_t from, std::uint64_t to, std::string_view text) {
    if (from > to || to > len_chars()) throw std::out_of_range("rope: range is not in the text");
    if (from == to && text.empty()) return;
    if (text.size() <= kMaxLeaf && edit_chunk(root_, from, to, text, true, true)) return;
    root_ = concat(concat(slice(root_, 0, from), build(text)), slice(root_, to, len_chars()));
}

std::string Rope::head(std::uint64_t max_chars) const {
    const std::uint64_t chars = std::min(max_chars, len_chars());
    if (chars == len_chars()) return text();
    std::string out;
    out.reserve(std::min<std::uint64_t>(len_bytes(), chars * 4));
    append_head(*root_, chars, out);
    return out;
}

std::string Rope::text() const {
    std::string out;
    out.reserve(len_bytes());
    for_each_chunk([&out](std::string_view chunk) { out.append(chunk); });
    return out;
}

void Rope::visit_chunks(Visitor fn, void* context) const { visit(*root_, fn, context); }

void Rope::visit_chunks_from(std::uint64_t from, Visitor fn, void* context) const {
    if (from < len_bytes()) visit_from(*root_, from, fn, context);
}

void Rope::check_invariants() const { check_node(*root_, true); }

}  // namespace tovra::core

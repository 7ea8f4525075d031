/*
 * Finds a needle by filtering start positions on two of its bytes and comparing the whole needle
 * where both agree. The constructor picks those bytes by estimated rarity, and nothing changes
 * them afterwards, so finds share no mutable search state. find() settles the trivial cases and
 * establishes that the needle fits, which the scanners rely on. On x86-64 the scan narrows from 32
 * starts at a time to 16 and then to one, each stage handing its leftover starts to the next.
 */
#include "search/literal_finder.hpp"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tovra::core {

namespace {

// How common a byte is in prose, Markdown and code: higher is more common. Only the order
// matters, and only roughly.
constexpr std::array<unsigned char, 256> kCommonness = [] {
    std::array<unsigned char, 256> rank{};
    for (unsigned b = 0x80; b < 0x100; ++b) rank[b] = 40;  // UTF-8 of other scripts
    for (unsigned b = '0'; b <= '9'; ++b) rank[b] = 90;
    for (unsigned b = 'A'; b <= 'Z'; ++b) rank[b] = 70;
    // Most common first.
    constexpr std::string_view kOrder = " etaoinsrhldcumfpgwybv.,\n-kx/_=\"':()#*jqz";
    // Ranks fall by 4 from 250 for the space to 90 for 'z'; more than 63 entries would wrap below
    // zero. Bytes given no rank stay at 0 and so count as rarest.
    for (std::size_t i = 0; i < kOrder.size(); ++i)
        rank[static_cast<unsigned char>(kOrder[i])] = static_cast<unsigned char>(250 - i * 4);
    // Must follow the 'A' to 'Z' loop, since it raises some of those ranks from 70 to 100.
    for (const char c : std::string_view("ETAOINSRHLDCUM")) rank[static_cast<unsigned char>(c)] = 100;
    return rank;
}();

bool is_lower_letter(unsigned char c) noexcept { return c >= 'a' && c <= 'z'; }

unsigned char lower(unsigned char c) noexcept { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; }

#if defined(__x86_64__)
bool have_avx2() noexcept {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

}  // namespace

LiteralFinder::LiteralFinder(std::string needle, bool ascii_caseless)
    : needle_(std::move(needle)), caseless_(ascii_caseless) {
    if (needle_.empty()) return;
    // Lowering comes first because the ranks, the chosen bytes and matches_at() all expect
    // lower-case letters.
    if (caseless_)
        for (char& c : needle_) c = static_cast<char>(lower(static_cast<unsigned char>(c)));
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(needle_[i]); };
    // A letter whose case is ignored is as common as both its forms.
    const auto rank = [&](std::size_t i) {
        const unsigned char c = byte(i);
        unsigned r = kCommonness[c];
        // For 'e' this gives 246 + 100 / 4 = 271, which no longer fits a byte, hence the unsigned
        // sum.
        if (caseless_ && is_lower_letter(c)) r += kCommonness[c & ~0x20u] / 4;
        return r;
    };
    at1_ = 0;
    for (std::size_t i = 1; i < needle_.size(); ++i)
        if (rank(i) < rank(at1_)) at1_ = i;
    // The second is the rarest of the others, preferring a byte unlike the first, which tells more.
    const auto worse = [&](std::size_t i, std::size_t j) {
        const bool i_same = byte(i) == byte(at1_), j_same = byte(j) == byte(at1_);
        return i_same != j_same ? i_same : rank(i) > rank(j);
    };
    // at2_ equal to at1_ means none chosen yet, so the first other position is taken
    // unconditionally. In a case-sensitive "zzap", at1_ is 0 and at2_ goes from 1 (the same 'z')
    // to 2 ('a', 238) to 3 ('p', 186). A one-byte needle leaves both equal, which merely tests
    // that byte twice.
    at2_ = at1_;
    for (std::size_t i = 0; i < needle_.size(); ++i)
        if (i != at1_ && (at2_ == at1_ || worse(at2_, i))) at2_ = i;
    byte1_ = byte(at1_);
    byte2_ = byte(at2_);
    // Folding is limited to letters: setting 0x20 turns '[' into '{', and would keep a needle's
    // '@' from ever matching.
    fold1_ = caseless_ && is_lower_letter(byte1_) ? 0x20 : 0;
    fold2_ = caseless_ && is_lower_letter(byte2_) ? 0x20 : 0;
}

// The caller must ensure that needle_.size() bytes are readable at `p`.
bool LiteralFinder::matches_at(const char* p) const noexcept {
    if (!caseless_) return std::memcmp(p, needle_.data(), needle_.size()) == 0;
    for (std::size_t i = 0; i < needle_.size(); ++i) {
        const auto want = static_cast<unsigned char>(needle_[i]);
        auto got = static_cast<unsigned char>(p[i]);
        if (is_lower_letter(want)) got |= 0x20;
        if (got != want) return false;
    }
    return true;
}

std::size_t LiteralFinder::find(std::string_view text, std::size_t from) const noexcept {
    if (needle_.empty()) return from <= text.size() ? from : std::string_view::npos;
    // Testing `from` first keeps the subtraction from wrapping. Past this line the needle fits at
    // `from`, so the scanners can compute their last start without underflow.
    if (from > text.size() || text.size() - from < needle_.size()) return std::string_view::npos;
    // memchr decides a single byte outright; a letter with case ignored has two forms and takes
    // the block search.
    if (needle_.size() == 1 && !fold1_) {
        const void* p = std::memchr(text.data() + from, byte1_, text.size() - from);
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data()) : std::string_view::npos;
    }
#if defined(__x86_64__)
    if (have_avx2()) return find_avx2(text, from);
    return find_sse2(text, from);
#else
    return find_scalar(text, from);
#endif
}

// `from` may be one past the last start when the blocks used up every start; the loop then does
// nothing.
std::size_t LiteralFinder::find_scalar(std::string_view text, std::size_t from) const noexcept {
    const char* p = text.data();
    const std::size_t last = text.size() - needle_.size();
    for (std::size_t s = from; s <= last; ++s) {
        if ((static_cast<unsigned char>(p[s + at1_]) | fold1_) != byte1_) continue;
        if ((static_cast<unsigned char>(p[s + at2_]) | fold2_) != byte2_) continue;
        if (matches_at(p + s)) return s;
    }
    return std::string_view::npos;
}

#if defined(__x86_64__)

// Each block compares the two chosen bytes at every start in the block; starts past the last
// one that leaves room for the needle are only ever tried by the scalar tail.
std::size_t LiteralFinder::find_sse2(std::string_view text, std::size_t from) const noexcept {
    const char* p = text.data();
    const std::size_t last = text.size() - needle_.size();  // last start that fits
    const __m128i want1 = _mm_set1_epi8(static_cast<char>(byte1_));
    const __m128i want2 = _mm_set1_epi8(static_cast<char>(byte2_));
    const __m128i fold1 = _mm_set1_epi8(static_cast<char>(fold1_));
    const __m128i fold2 = _mm_set1_epi8(static_cast<char>(fold2_));
    std::size_t s = from;
    // All 16 starts must fit, which also keeps both loads inside the text. With 100 bytes and a
    // 5-byte needle, `last` is 95, so the final block begins at 80 and the tail gets 96, with
    // nothing left to try.
    for (; s + 15 <= last; s += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s + at1_));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + s + at2_));
        const __m128i eq = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold1), want1),
                                         _mm_cmpeq_epi8(_mm_or_si128(b, fold2), want2));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(eq));
        // Bits are taken lowest first, so the earliest match is returned: mask 10100 tries offset
        // 2, then 4.
        while (mask) {
            const std::size_t at = s + static_cast<std::size_t>(__builtin_ctz(mask));
            if (matches_at(p + at)) return at;
            mask &= mask - 1;
        }
    }
    return find_scalar(text, s);
}

// The attribute permits AVX2 instructions in this function alone, so it may be called only after
// have_avx2() says yes.
__attribute__((target("avx2"))) std::size_t LiteralFinder::find_avx2(std::string_view text,
                                                                     std::size_t from) const noexcept {
    const char* p = text.data();
    const std::size_t last = text.size() - needle_.size();
    const __m256i want1 = _mm256_set1_epi8(static_cast<char>(byte1_));
    const __m256i want2 = _mm256_set1_epi8(static_cast<char>(byte2_));
    const __m256i fold1 = _mm256_set1_epi8(static_cast<char>(fold1_));
    const __m256i fold2 = _mm256_set1_epi8(static_cast<char>(fold2_));
    std::size_t s = from;
    for (; s + 31 <= last; s += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + at1_));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + s + at2_));
        const __m256i eq = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, fold1), want1),
                                            _mm256_cmpeq_epi8(_mm256_or_si256(b, fold2), want2));
        // Start 31 sets the top bit, so the mask is kept unsigned for the `mask - 1` below.
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(eq));
        while (mask) {
            const std::size_t at = s + static_cast<std::size_t>(__builtin_ctz(mask));
            if (matches_at(p + at)) return at;
            mask &= mask - 1;
        }
    }
    // At most 31 starts remain: up to one 16-wide block, then the scalar tail.
    return find_sse2(text, s);
}

#else

// The class declares both block scanners on every platform; here they fall back to the scalar
// scan, which find() calls directly.
std::size_t LiteralFinder::find_sse2(std::string_view text, std::size_t from) const noexcept {
    return find_scalar(text, from);
}

std::size_t LiteralFinder::find_avx2(std::string_view text, std::size_t from) const noexcept {
    return find_scalar(text, from);
}

#endif

}  // namespace tovra::core

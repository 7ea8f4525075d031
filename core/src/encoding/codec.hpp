// codec.hpp - shared pieces of the WHATWG decoders and encoders: growable output sinks, UTF-8
// reading and writing, ASCII run scanning, the HTML error mode and the per-family entry points.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/bytes.hpp"
#include "encoding/whatwg.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core::whatwg::detail {

enum class ErrorMode : std::uint8_t { Fatal, Html };

/// Appends to a byte container through a raw cursor. `room(n)` makes space for n more bytes;
/// `finish()` trims the container to what was written. Growth is geometric, so a whole
/// document costs a handful of reallocations rather than one per character.
template <class Container>
class Sink {
public:
    explicit Sink(Container& out) : out_(out), used_(out.size()) {}
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;
    ~Sink() { finish(); }

    std::uint8_t* room(std::size_t n) {
        if (out_.size() - used_ < n) grow(n);
        return reinterpret_cast<std::uint8_t*>(out_.data()) + used_;
    }
    void advance(std::size_t n) noexcept { used_ += n; }
    void put(std::uint8_t b) { *room(1) = b; ++used_; }
    void append(const std::uint8_t* data, std::size_t n) {
        if (n == 0) return;
        std::memcpy(room(n), data, n);
        used_ += n;
    }
    void finish() { out_.resize(used_); }

private:
    // Capacity grows geometrically, the size (which zero-fills) in steps of at most 64 KiB, so
    // a long output never touches pages it will not use and a short one stays small.
    void grow(std::size_t n) {
        constexpr std::size_t kStep = 64 * 1024;
        const std::size_t target = used_ + n;
        if (target > out_.capacity()) out_.reserve(std::max(target, out_.capacity() * 2));
        out_.resize(std::min(out_.capacity(), std::max(target, out_.size() + kStep)));
    }

    Container& out_;
    std::size_t used_;
};

using TextSink = Sink<std::string>;
using ByteSink = Sink<Bytes>;

/// Byte order of a loaded word as little-endian, so that its lowest set bit is the first byte.
inline std::uint64_t le64(std::uint64_t word) noexcept {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(word);
    return word;
}

/// Writes `cp` as UTF-8 to `out` (room for 4 bytes) and returns the byte count.
inline std::size_t put_utf8(std::uint8_t* out, char32_t cp) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<std::uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<std::uint8_t>(0xC0 | (cp >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<std::uint8_t>(0xE0 | (cp >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
    out[1] = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
    return 4;
}

inline void put_utf8(TextSink& sink, char32_t cp) { sink.advance(put_utf8(sink.room(4), cp)); }

/// Reads one code point of UTF-8 text and moves `p` past it. Text handed to the encoders is
/// meant to be valid; a malformed byte still reads as U+FFFD (one byte consumed), the way a
/// string with a lone surrogate reaches an encoder as U+FFFD.
inline char32_t next_code_point(const std::uint8_t*& p, const std::uint8_t* end) noexcept {
    const std::uint8_t b = *p;
    if (b < 0x80) {
        ++p;
        return b;
    }
    switch (utf8::sequence_at(p, end).length) {
    case 2: {
        const char32_t cp = (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
        p += 2;
        return cp;
    }
    case 3: {
        const char32_t cp = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        p += 3;
        return cp;
    }
    case 4: {
        const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                            (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        p += 4;
        return cp;
    }
    default:
        ++p;
        return 0xFFFD;
    }
}

/// Writes the HTML error mode's "&#N;" for `cp` into `out` (room for 10 bytes); returns the
/// byte count.
inline std::size_t put_reference(std::uint8_t* out, char32_t cp) noexcept {
    char digits[8];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + cp % 10);
        cp /= 10;
    } while (cp != 0);
    std::size_t len = 0;
    out[len++] = '&';
    out[len++] = '#';
    while (n > 0) out[len++] = static_cast<std::uint8_t>(digits[--n]);
    out[len++] = ';';
    return len;
}

inline constexpr std::size_t kMaxReference = 10;  // "&#1114111;"

/// Encoder result for one code point of an encoder whose ASCII bytes are ASCII in every state.
/// `bytes` 0 means unmappable; the encoder may replace `cp` with the code point its error
/// reports.
struct Mapped {
    std::uint8_t bytes[4];
    std::uint8_t count = 0;
};

/// Runs a stateless encoder over UTF-8 `text`: ASCII is copied a word at a time, every other
/// code point goes through `map(char32_t&) -> Mapped`. In the HTML mode an unmappable code
/// point becomes "&#N;" (plain ASCII for these encoders); in the fatal mode it ends the run
/// with false.
template <class Map>
bool encode_ascii_compatible(std::string_view text, ErrorMode mode, Encoded& result, Map map) {
    // Input is taken in chunks whose worst-case output fits one `room` call: a malformed byte
    // becomes the eight bytes of "&#65533;", and the last code point may run 3 bytes past.
    constexpr std::size_t kChunk = 4096;
    auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = p + text.size();
    // Mostly the output is about as long as the text; the margin keeps the last chunk's room
    // from forcing a reallocation.
    result.bytes.reserve(result.bytes.size() + text.size() + std::min<std::size_t>(text.size() * 8, kChunk * 8 + 64));
    ByteSink sink(result.bytes);
    while (p < end) {
        const std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(end - p), kChunk);
        const std::uint8_t* stop = p + chunk;
        std::uint8_t* const first = sink.room((chunk + 3) * 8 + 8);
        std::uint8_t* o = first;
        while (p < stop) {
            if (stop - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                std::memcpy(o, &word, 8);
                const std::uint64_t high_bits = le64(word) & 0x8080808080808080ULL;
                if (high_bits == 0) {
                    o += 8;
                    p += 8;
                    continue;
                }
                const auto n = static_cast<std::size_t>(std::countr_zero(high_bits) / 8);
                o += n;
                p += n;
            } else if (*p < 0x80) {
                *o++ = *p++;
                continue;
            }
            char32_t cp = next_code_point(p, end);
            const Mapped m = map(cp);
            if (m.count != 0) {
                std::memcpy(o, m.bytes, 4);
                o += m.count;
                continue;
            }
            if (mode == ErrorMode::Fatal) return false;
            result.unmappable = true;
            o += put_reference(o, cp);
        }
        sink.advance(static_cast<std::size_t>(o - first));
    }
    return true;
}

/// Binary search of a reverse table sorted by code point; returns the index into the table or
/// -1.
template <class Cp>
inline long find_code_point(const Cp* cps, std::size_t count, char32_t cp) noexcept {
    const Cp* end = cps + count;
    const Cp* it = std::lower_bound(cps, end, cp, [](Cp a, char32_t b) { return a < b; });
    return it != end && *it == cp ? static_cast<long>(it - cps) : -1;
}

// Entry points per family. Decoders append UTF-8 to `out` and return false at the first
// malformed sequence. Encoders append to `result` and return false only in the fatal mode, at
// the first unmappable code point.
bool decode_utf8(ByteView in, std::string& out);
bool encode_utf8(std::string_view text, Encoded& result);

bool decode_single_byte(Encoding encoding, ByteView in, std::string& out);
bool encode_single_byte(Encoding encoding, std::string_view text, ErrorMode mode, Encoded& result);
bool decode_x_user_defined(ByteView in, std::string& out);
bool encode_x_user_defined(std::string_view text, ErrorMode mode, Encoded& result);

bool decode_gb18030(ByteView in, std::string& out);
bool encode_gb18030(std::string_view text, bool gbk, ErrorMode mode, Encoded& result);

bool decode_big5(ByteView in, std::string& out);
bool encode_big5(std::string_view text, ErrorMode mode, Encoded& result);

bool decode_euc_jp(ByteView in, std::string& out);
bool encode_euc_jp(std::string_view text, ErrorMode mode, Encoded& result);

bool decode_iso_2022_jp(ByteView in, std::string& out);
bool encode_iso_2022_jp(std::string_view text, ErrorMode mode, Encoded& result);

bool decode_shift_jis(ByteView in, std::string& out);
bool encode_shift_jis(std::string_view text, ErrorMode mode, Encoded& result);

bool decode_euc_kr(ByteView in, std::string& out);
bool encode_euc_kr(std::string_view text, ErrorMode mode, Encoded& result);

bool decode_utf16(ByteView in, bool big_endian, std::string& out);

}  // namespace tovra::core::whatwg::detail

#include "search/line_searcher.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "search/cancel_token.hpp"
#include "search/limits.hpp"

namespace tovra::core {

namespace {

std::uint64_t count_line_feeds(const char* p, const char* end) noexcept {
    std::uint64_t n = 0;
#if defined(__SSE2__)
    // Byte-wise counters (each compare adds 0 or -1), summed before any lane can wrap.
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        __m128i counts = _mm_setzero_si128();
        for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, lf));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        n += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p < end; ++p) n += *p == '\n';
    return n;
}

// Whether every byte of `s` is below 0x80.
bool is_ascii(std::string_view s) noexcept {
    const char* p = s.data();
    const char* const end = p + s.size();
#if defined(__SSE2__)
    for (; end - p >= 64; p += 64) {
        const auto* v = reinterpret_cast<const __m128i*>(p);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                         _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
        if (_mm_movemask_epi8(any) != 0) return false;
    }
#endif
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

// Tells the engine, for one search, whether its subjects are ASCII text; never past the search.
class AsciiSubjects {
public:
    explicit AsciiSubjects(MatchScratch& scratch) : scratch_(scratch) {}
    ~AsciiSubjects() { scratch_.set_ascii(false); }
    void operator()(bool ascii) noexcept { scratch_.set_ascii(ascii); }

private:
    MatchScratch& scratch_;
};

// Tracks where the NUL bytes of a text are, looking each one up only once.
class NulTracker {
public:
    explicit NulTracker(std::string_view text) : text_(text) { next_ = find(0); }

    bool early() const noexcept { return any() && next_ < search_limits::kBinaryProbeBytes; }
    bool any() const noexcept { return next_ < text_.size(); }

    /// Whether [begin, end) holds a NUL; calls come with growing `begin`.
    bool within(std::size_t begin, std::size_t end) {
        if (next_ < begin) next_ = find(begin);
        return next_ < end;
    }

private:
    std::size_t find(std::size_t from) const noexcept {
        if (from >= text_.size()) return text_.size();
        const void* p = std::memchr(text_.data() + from, 0, text_.size() - from);
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - text_.data()) : text_.size();
    }

    std::string_view text_;
    std::size_t next_;
};

std::size_t line_start(std::string_view text, std::size_t floor, std::size_t at) noexcept {
    if (at <= floor) return floor;
    const void* p = memrchr(text.data() + floor, '\n', at - floor);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data()) + 1 : floor;
}

std::size_t line_end(std::string_view text, std::size_t at) noexcept {
    if (at >= text.size()) return text.size();
    const void* p = std::memchr(text.data() + at, '\n', text.size() - at);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data()) : text.size();
}

LineSearcher::Outcome outcome_of(Matcher::Find f) {
    return f == Matcher::Find::LimitFailed ? LineSearcher::Outcome::LimitFailed : LineSearcher::Outcome::Failed;
}

}  // namespace

LineSearcher::Outcome LineSearcher::search(std::string_view text, LineSink& sink) {
    NulTracker nul(text);
    if (nul.early()) return Outcome::Done;

    std::uint64_t number = 1;
    std::size_t counted = 0;  // line feeds before this position are in `number`
    std::size_t pos = 0;      // always a line start
    const bool scan = matcher_.scan_whole_text();
    const LiteralFinder& required = matcher_.required();
    AsciiSubjects ascii(scratch_);
    // A whole text is searched at once only without required text: then it is one subject.
    if (required.empty() && scan) ascii(is_ascii(text));
    while (pos < text.size()) {
        std::size_t begin, end;
        std::size_t start = 0, stop = 0;
        if (!required.empty()) {
            // Only lines holding the required text can match.
            const std::size_t at = required.find(text, pos);
            if (at == std::string_view::npos) return Outcome::Done;
            begin = line_start(text, pos, at);
            end = line_end(text, at);
            ascii(is_ascii(text.substr(begin, end - begin)));
            const Matcher::Find r = matcher_.find_in_line(text.substr(begin, end - begin), 0, scratch_, start, stop);
            if (r == Matcher::Find::None) {
                pos = end + 1;
                continue;
            }
            if (r != Matcher::Find::Found) return outcome_of(r);
        } else if (scan) {
            const Matcher::Find r = matcher_.find_in_text(text, pos, scratch_, start, stop);
            if (r == Matcher::Find::None) return Outcome::Done;
            if (r != Matcher::Find::Found) return outcome_of(r);
            if (start >= text.size() && text.back() == '\n') return Outcome::Done;
            begin = line_start(text, pos, start);
            end = line_end(text, start);
            // A literal cannot cross a line end, so this is the line's first match; any other
            // whole-text match may lean on the next line, and the line alone decides.
            if (matcher_.literal()) {
                start -= begin;
                stop -= begin;
            } else {
                const Matcher::Find again =
                    matcher_.find_in_line(text.substr(begin, end - begin), 0, scratch_, start, stop);
                if (again == Matcher::Find::None) {
                    pos = end + 1;
                    continue;
                }
                if (again != Matcher::Find::Found) return outcome_of(again);
            }
        } else {
            begin = pos;
            end = line_end(text, pos);
            ascii(is_ascii(text.substr(begin, end - begin)));
            const Matcher::Find r = matcher_.find_in_line(text.substr(begin, end - begin), 0, scratch_, start, stop);
            if (r == Matcher::Find::None) {
                pos = end + 1;
                continue;
            }
            if (r != Matcher::Find::Found) return outcome_of(r);
        }
        number += count_line_feeds(text.data() + counted, text.data() + begin);
        counted = begin;
        if (nul.within(begin, end)) return Outcome::Stopped;
        if (!sink.matched(text.substr(begin, end - begin), number, LineMatch{start, stop})) return Outcome::Stopped;
        pos = end + 1;
    }
    return Outcome::Done;
}

LineSearcher::Outcome LineSearcher::count_only(std::string_view text, std::uint64_t budget,
                                               const CancelToken& token, std::uint64_t& count) {
    count = 0;
    NulTracker nul(text);
    if (nul.early()) return Outcome::Done;
    std::size_t pos = 0;
    bool have_prev = false;
    std::size_t prev_end = 0;
    const bool any_nul = nul.any();
    std::size_t unchecked = 0;  // lines from here on have not been tested for NUL
    while (pos <= text.size() && count < budget) {
        if (token.is_cancelled()) return Outcome::Stopped;
        std::size_t start = 0, end = 0;
        const Matcher::Find r = matcher_.find_in_text(text, pos, scratch_, start, end);
        if (r == Matcher::Find::None) return Outcome::Done;
        if (r != Matcher::Find::Found) return outcome_of(r);
        if (start == end && have_prev && start == prev_end) {
            pos = line_detail::after(text, start);
            continue;
        }
        // As line by line: a matching line that holds a NUL ends the text uncounted.
        if (any_nul && start >= unchecked) {
            const std::size_t end_of_line = line_end(text, start);
            if (nul.within(line_start(text, pos, start), end_of_line)) return Outcome::Stopped;
            unchecked = end_of_line + 1;
        }
        ++count;
        have_prev = true;
        prev_end = end;
        pos = end > start ? end : line_detail::after(text, end);
    }
    return Outcome::Done;
}

}  // namespace tovra::core

// line_searcher.hpp - the per-thread engine that reports the matching lines of one text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "search/matcher.hpp"

namespace tovra::core {

class CancelToken;

/// A match as byte offsets in its line.
struct LineMatch {
    std::size_t start = 0;
    std::size_t end = 0;
};

/// Receives the matching lines of one text, in order.
class LineSink {
public:
    virtual ~LineSink() = default;
    /// One matching line without its line feed, numbered from 1, with the line's first match
    /// (the searcher has found it already). Returns false to stop the text.
    virtual bool matched(std::string_view line, std::uint64_t number, LineMatch first) = 0;
};

/// Searches texts line by line for one Matcher, with LF line ends, no context lines and binary
/// detection: a NUL byte in the first 64 KiB means no line of the text is reported, and a
/// matching line that holds a NUL silently ends the text. Not shared between threads.
class LineSearcher {
public:
    enum class Outcome { Done, Stopped, Failed, LimitFailed };

    explicit LineSearcher(const Matcher& matcher) : matcher_(matcher), scratch_(matcher) {}

    /// Reports each matching line of `text` to `sink` until the text ends or the sink stops it.
    /// LimitFailed means the engine gave up on a match limit; Failed, any other engine error.
    Outcome search(std::string_view text, LineSink& sink);

    /// Counts matches over the whole of `text` at once, stopping once `budget` is reached or
    /// `token` is set. Binary texts count as they would line by line. Only valid when the
    /// matcher is literal(), where no match crosses a line end.
    Outcome count_only(std::string_view text, std::uint64_t budget, const CancelToken& token,
                       std::uint64_t& count);

    /// Calls `fn(start, end)` for each match in `line`: the first match, then each next one
    /// searched from the end of the previous (one character further after an empty match); an
    /// empty match right where the previous one ended is passed over. `fn` returns false to
    /// stop. Returns None when done, or the engine's failure.
    template <class F> Matcher::Find for_each_match(std::string_view line, F&& fn);

    /// As above, when the line's first match is known already: it is not looked for again.
    template <class F> Matcher::Find for_each_match(std::string_view line, LineMatch first, F&& fn);

    /// The engine's text for the last Failed or LimitFailed outcome.
    std::string failure_message() const { return scratch_.failure_message(); }

private:
    const Matcher& matcher_;
    MatchScratch scratch_;
};

namespace line_detail {
inline std::size_t after(std::string_view s, std::size_t i) noexcept {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}
}  // namespace line_detail

template <class F> Matcher::Find LineSearcher::for_each_match(std::string_view line, F&& fn) {
    std::size_t start = 0, end = 0;
    const Matcher::Find r = matcher_.find_in_line(line, 0, scratch_, start, end);
    if (r != Matcher::Find::Found) return r;
    return for_each_match(line, LineMatch{start, end}, std::forward<F>(fn));
}

template <class F>
Matcher::Find LineSearcher::for_each_match(std::string_view line, LineMatch first, F&& fn) {
    if (!fn(first.start, first.end)) return Matcher::Find::None;
    bool have_prev = true;
    std::size_t prev_end = first.end;
    std::size_t pos = first.end > first.start ? first.end : line_detail::after(line, first.end);
    while (pos <= line.size()) {
        std::size_t start = 0, end = 0;
        const Matcher::Find r = matcher_.find_in_line(line, pos, scratch_, start, end);
        if (r == Matcher::Find::None) return r;
        if (r != Matcher::Find::Found) return r;
        if (start == end && have_prev && start == prev_end) {
            pos = line_detail::after(line, start);
            continue;
        }
        if (!fn(start, end)) return Matcher::Find::None;
        have_prev = true;
        prev_end = end;
        pos = end > start ? end : line_detail::after(line, end);
    }
    return Matcher::Find::None;
}

}  // namespace tovra::core

// matcher.hpp - a folder-search query compiled once and shared read-only by the search threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "search/literal_finder.hpp"
#include "search/search_options.hpp"
#include "search/search_shortcuts.hpp"

namespace tovra::core {

class Matcher;

/// The per-thread working memory of a Matcher (match data, JIT stack, limits).
class MatchScratch {
public:
    explicit MatchScratch(const Matcher& matcher);
    ~MatchScratch();
    MatchScratch(const MatchScratch&) = delete;
    MatchScratch& operator=(const MatchScratch&) = delete;

    /// The engine's description of the last failure.
    std::string failure_message() const;

    /// Whether the subjects given from now on hold ASCII characters only (false at first), so
    /// that a faster form of the query with the same answers there may run.
    void set_ascii(bool ascii) noexcept;

    struct Impl;  // defined where the engine is

private:
    friend class Matcher;
    std::unique_ptr<Impl> impl_;
};

/// The query as the search engine runs it: Unicode semantics, optional case folding, literal or
/// regular expression, whole-word mode where no word character may touch a match, and a literal
/// whole word that starts or ends with a CJK character turned into an expression that demands a
/// word boundary only at a non-CJK end.
class Matcher {
public:
    enum class Find { Found, None, Failed, LimitFailed };

    /// Compiles `query`; throws CoreError InvalidQuery with the engine's message when the engine
    /// refuses it, or when it would have to match a line feed.
    static Matcher compile(std::string_view query, const SearchOptions& options,
                           const SearchShortcuts& shortcuts = {});

    Matcher(Matcher&&) noexcept;
    Matcher& operator=(Matcher&&) noexcept;
    ~Matcher();

    /// Finds the first match in one line (`line` without its line feed) at or after byte `from`.
    Find find_in_line(std::string_view line, std::size_t from, MatchScratch& scratch,
                      std::size_t& start, std::size_t& end) const;

    /// Finds the first match in a whole text at or after byte `from`. With scan_whole_text()
    /// false this is only valid for a single line. A match found here may cross a line end:
    /// confirm it with find_in_line.
    Find find_in_text(std::string_view text, std::size_t from, MatchScratch& scratch,
                      std::size_t& start, std::size_t& end) const;

    /// True when every line-local match is also found by find_in_text over the whole text,
    /// so that a text can be scanned at once instead of line by line.
    bool scan_whole_text() const noexcept;

    /// True when matches can never cross a line end (literal queries), so that matches found
    /// over a whole text are exactly the line-local ones.
    bool literal() const noexcept;

    /// Text that every match contains, maybe in another ASCII letter case (empty when none is
    /// known), so that lines without it need not be tried.
    const LiteralFinder& required() const noexcept;

    /// True when the bytes a match can begin with are known, so that the engine is started only
    /// at positions holding one of them.
    bool skips_starts() const noexcept;

private:
    friend class MatchScratch;
    struct Compiled;
    explicit Matcher(std::unique_ptr<Compiled> compiled);
    std::unique_ptr<Compiled> compiled_;
};

/// Whether a code point is a word character: ASCII letters and digits, "_", Unicode Alphabetic
/// and numeric characters, and the combining marks of the common diacritic blocks.
bool is_word_char(char32_t c);

/// Whether a code point is CJK for the whole-word rule (kana, CJK ideographs and U+3005).
bool is_cjk_char(char32_t c) noexcept;

}  // namespace tovra::core

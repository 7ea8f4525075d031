// Regex.hpp - PCRE2 in Unicode mode, with limits so a pathological match fails instead of hanging.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovra {

/// A compiled pattern. `\s`, `\d` and `\w` follow Unicode properties, and `$` also matches before
/// a final line terminator of any kind, as in ICU. Immutable once built: share it across threads.
class Regex {
public:
    /// Throws std::invalid_argument for a pattern PCRE2 rejects.
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    /// `subject` with every match replaced; "$1" in `replacement` inserts group 1 (empty when the
    /// group did not take part). Returns `subject` unchanged when matching fails: a limit was
    /// hit or the subject is not valid UTF-8.
    std::string replaceAll(std::string_view subject, std::string_view replacement) const;
    /// True when the pattern matches somewhere in `subject`; false also when matching fails (a
    /// limit was hit or the subject is not valid UTF-8).
    bool search(std::string_view subject) const;
    /// The byte ranges {offset, length} of the successive matches in `subject`; the matches
    /// found so far when matching fails.
    std::vector<std::pair<std::size_t, std::size_t>> matches(std::string_view subject) const;
    /// One byte range {offset, length} of a match or of a capture group.
    using Range = std::pair<std::size_t, std::size_t>;
    /// Group 0 (the whole match) and every capture group of each successive match, in order;
    /// a group that took no part is nothing. The matches found so far when matching fails.
    std::vector<std::vector<std::optional<Range>>> captures(std::string_view subject) const;
    /// `text` as a pattern that matches exactly it.
    static std::string escape(std::string_view text);

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

}  // namespace tovra

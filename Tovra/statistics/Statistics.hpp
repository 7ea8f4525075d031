// Statistics.hpp - word, character, paragraph and line counts of a text, and the texts the
// statistics popover shows for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

struct Statistics {
    std::int64_t words = 0;
    /// Characters other than line feeds.
    std::int64_t characters = 0;
    /// Of those, the ones that are not white space.
    std::int64_t nonSpace = 0;
    /// Runs of non-blank lines.
    std::int64_t paragraphs = 0;
    /// A final line feed opens no further line; an empty text has one line.
    std::int64_t lines = 0;

    /// Counts `text` (UTF-8); `words`, when given, is taken as the word count.
    explicit Statistics(std::string_view text, std::optional<std::int64_t> words = std::nullopt);

    /// Words read per minute for the reading time.
    static constexpr std::int64_t kWordsPerMinute = 240;
    /// "Under a minute", or the rounded minutes ("2 min").
    static std::string readingTime(std::int64_t words);
    /// `value` with the grouping of the user's locale.
    static std::string number(std::int64_t value);
};

}  // namespace tovra

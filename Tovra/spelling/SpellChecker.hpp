// SpellChecker.hpp - the next misspelled word of a text, with enchant's dictionary for the
// interface language (English when there is none), and the words a window chose to ignore.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovra {

class SpellChecker {
public:
    /// A misspelled word: UTF-16 offsets into the checked text, and the word.
    struct Miss {
        std::uint32_t location = 0, length = 0;
        std::string word;
    };

    /// The checker for `language` ("en_US"); an empty language takes the interface language,
    /// then English. Null when no dictionary serves any of them.
    static std::unique_ptr<SpellChecker> open(const std::string& language = {});
    /// The language `open` would take, found without loading its dictionary (loading one takes
    /// a good part of a second); none when no dictionary serves.
    static std::optional<std::string> availableLanguage(const std::string& language = {});
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    /// The dictionary's language tag.
    const std::string& language() const noexcept { return language_; }

    /// The first misspelled word starting at or after the UTF-16 offset `from` (clamped to the
    /// text's length), else the first before it: the search wraps around. Words in `ignored`
    /// count as spelled right. None when every word is.
    std::optional<Miss> next(const std::string& text, std::uint64_t from, const std::set<std::string>& ignored) const;
    /// Every misspelled word of `text` in order; words in `ignored` count as spelled right.
    std::vector<Miss> misses(const std::string& text, const std::set<std::string>& ignored) const;
    /// The dictionary's suggestions for `word`, best first.
    std::vector<std::string> suggestions(const std::string& word) const;

private:
    struct Handles;
    SpellChecker(std::unique_ptr<Handles> handles, std::string language);
    std::unique_ptr<Handles> handles_;
    std::string language_;
};

}  // namespace tovra

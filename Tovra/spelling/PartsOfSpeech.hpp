// PartsOfSpeech.hpp - the word classes of short texts for the page's word-class colouring: a
// small English tagger of our own, as Debian has none for C++.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tovra::PartsOfSpeech {

/// One tagged word: UTF-16 offsets into its text, and its kind ("noun", "verb", "adjective",
/// "adverb", "conjunction").
struct Tag {
    std::uint32_t start = 0, end = 0;
    const char* kind = "";
    bool operator==(const Tag& other) const;
};
void PrintTo(const Tag& tag, std::ostream* out);

/// The tags of each text, in input order; each text's tags in text order. Words whose class
/// it cannot tell, other classes (determiners, pronouns, prepositions, numbers) and words of
/// other scripts get none. Pure; safe on any thread.
std::vector<std::vector<Tag>> tags(const std::vector<std::string>& texts);

}  // namespace tovra::PartsOfSpeech

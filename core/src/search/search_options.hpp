// search_options.hpp - the switches of a folder search.
#pragma once

#include <cstdint>

namespace tovra::core {

struct SearchOptions {
    bool caseSensitive = false;   // when false, Unicode case folding
    bool regex = false;           // the query is a regular expression, else literal text
    std::uint32_t maxHits = 0;    // most hits returned, and most collected from one file
    std::uint64_t countCap = 0;   // stop once this many matches are counted; 0: no cap
    bool wholeWord = false;       // a match must not be part of a longer word

    bool operator==(const SearchOptions&) const = default;
};

}  // namespace tovra::core

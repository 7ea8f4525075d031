// search_result.hpp - what a folder search returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovra::core {

/// One matching line.
struct SearchHit {
    std::string path;                   // root, "/" unless root ends with one, then the names below
    std::uint64_t line = 0;             // from 1, in the decoded text with LF line ends
    std::string text;                   // the line, trailing white space removed, at most 240 bytes
    std::vector<std::uint32_t> ranges;  // start, end pairs in UTF-16 units from the line start

    bool operator==(const SearchHit&) const = default;
};

struct SearchResult {
    std::vector<SearchHit> hits;          // the first maxHits lines in path order
    std::uint64_t totalMatches = 0;
    std::uint64_t filesWithMatches = 0;
    std::uint64_t filesSearched = 0;
    std::uint64_t bytesSearched = 0;      // on-disk sizes of the searched files
    bool truncated = false;               // more matching lines than maxHits
    bool capped = false;                  // countCap reached: the totals are lower bounds

    bool operator==(const SearchResult&) const = default;
};

}  // namespace tovra::core

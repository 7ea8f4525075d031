// NeedleSearch.hpp - which of many strings a text holds, in one pass over the text (an
// Aho-Corasick automaton), so that a folder of thousands of moved names costs no more per file
// than a few.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

class NeedleSearch {
public:
    explicit NeedleSearch(const std::vector<std::string>& needles);

    /// Sets found[i] for each needle i that `text` holds; `found` has one entry per needle.
    void find(std::string_view text, std::vector<char>& found) const;
    std::size_t size() const noexcept { return needles_; }
    bool empty() const noexcept { return needles_ == 0; }

private:
    struct Node {
        std::vector<std::pair<unsigned char, std::int32_t>> next;  // sorted by byte
        std::int32_t fail = 0;
        std::int32_t output = -1;  // the nearest node along the fail links that ends a needle
        std::vector<std::int32_t> ends;  // the needles that end here
    };
    std::int32_t child(std::int32_t node, unsigned char byte) const;

    std::vector<Node> nodes_;
    std::size_t needles_ = 0;
};

}  // namespace tovra

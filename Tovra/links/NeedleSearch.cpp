// NeedleSearch.cpp
#include "links/NeedleSearch.hpp"

#include <algorithm>
#include <deque>

namespace tovra {

// Builds a trie with node 0 as its root, then the links that let find go on after a mismatch
// without rereading the text.
NeedleSearch::NeedleSearch(const std::vector<std::string>& needles) : nodes_(1), needles_(needles.size()) {
    for (std::size_t i = 0; i < needles.size(); ++i) {
        std::int32_t at = 0;
        for (const char c : needles[i]) {
            const auto byte = static_cast<unsigned char>(c);
            auto found = child(at, byte);
            if (found < 0) {
                found = static_cast<std::int32_t>(nodes_.size());
                // This reference is used up before nodes_ grows: emplace_back may move the nodes
                // and leave it dangling. The new index is therefore taken first.
                auto& next = nodes_[at].next;
                next.insert(std::lower_bound(next.begin(), next.end(), std::pair<unsigned char, std::int32_t>{byte, -1}),
                            {byte, found});
                nodes_.emplace_back();
            }
            at = found;
        }
        // Equal needles end at the same node, which lists both indexes, so both are reported.
        nodes_[at].ends.push_back(static_cast<std::int32_t>(i));
    }
    // Fail links breadth first: a node's parent is done before it.
    std::deque<std::int32_t> queue;
    // Nodes one byte deep keep the root as their fail link.
    for (const auto& [byte, node] : nodes_[0].next) queue.push_back(node);
    while (!queue.empty()) {
        const auto at = queue.front();
        queue.pop_front();
        for (const auto& [byte, node] : nodes_[at].next) {
            auto fail = nodes_[at].fail;
            while (fail > 0 && child(fail, byte) < 0) fail = nodes_[fail].fail;
            const auto target = child(fail, byte);
            // With the needles "he" and "she", the node for "she" fails to the one for "he", and
            // its output names that node, so the text "she" reports both.
            nodes_[node].fail = target >= 0 && target != node ? target : 0;
            const auto& via = nodes_[nodes_[node].fail];
            nodes_[node].output = !via.ends.empty() ? nodes_[node].fail : via.output;
            queue.push_back(node);
        }
    }
}

std::int32_t NeedleSearch::child(std::int32_t node, unsigned char byte) const {
    const auto& next = nodes_[node].next;
    // The index -1 sorts before any real one, so the search lands on the entry for `byte` if there
    // is one.
    const auto it = std::lower_bound(next.begin(), next.end(), std::pair<unsigned char, std::int32_t>{byte, -1});
    return it != next.end() && it->first == byte ? it->second : -1;
}

// Only sets entries and never clears them, so results of several texts can gather in one `found`.
void NeedleSearch::find(std::string_view text, std::vector<char>& found) const {
    std::vector<char> seen(nodes_.size(), 0);
    std::int32_t at = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        auto next = child(at, byte);
        // Falls back to shorter suffixes of what was read until one goes on with this byte, or the
        // root is reached.
        while (next < 0 && at > 0) {
            at = nodes_[at].fail;
            next = child(at, byte);
        }
        at = next < 0 ? 0 : next;
        // A node met before has had its whole chain of endings marked then.
        for (auto end = nodes_[at].ends.empty() ? nodes_[at].output : at; end > 0 && !seen[end]; end = nodes_[end].output) {
            seen[end] = 1;
            for (const auto needle : nodes_[end].ends) found[needle] = 1;
        }
    }
}

}  // namespace tovra

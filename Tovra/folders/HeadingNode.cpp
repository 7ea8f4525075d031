// HeadingNode.cpp
#include "folders/HeadingNode.hpp"

#include <limits>
#include <unordered_map>

#include "document/PageSync.hpp"

namespace tovra {

namespace {

// Builds the outline tree from a flat list of headings and reads it back parent first, children in
// order. headingKeys and preOrder share this walk, so their entries line up; the raw pointers they
// return last only as long as the nodes.
template <class Visit> void walk(const HeadingNode::Nodes& nodes, const Visit& visit) {
    for (const auto& node : nodes) {
        visit(*node);
        walk(node->children, visit);
    }
}

}  // namespace

HeadingNode::HeadingNode(int level, std::string text, std::int64_t from)
    : level(level), text(std::move(text)), from(from) {}

HeadingNode::Nodes HeadingNode::tree(const std::vector<OutlineHeading>& headings) {
    Nodes result;
    // The path from a top-level heading to the latest one, levels strictly rising. For levels 1,
    // 3, 2 the 2 pops the 3 and becomes the second child of the 1.
    std::vector<HeadingNode*> open;
    for (const auto& heading : headings) {
        // Capped before the cast, so a huge offset cannot turn negative.
        const auto from = static_cast<std::int64_t>(
            std::min<std::uint64_t>(heading.from, std::numeric_limits<std::int64_t>::max()));
        auto node = std::make_shared<HeadingNode>(heading.level, heading.text, from);
        while (!open.empty() && open.back()->level >= node->level) open.pop_back();
        // Taken before the move below empties node.
        auto* raw = node.get();
        (open.empty() ? result : open.back()->children).push_back(std::move(node));
        open.push_back(raw);
    }
    return result;
}

std::vector<std::pair<HeadingNode*, std::string>> headingKeys(const HeadingNode::Nodes& nodes) {
    std::vector<std::pair<HeadingNode*, std::string>> keys;
    std::unordered_map<std::string, int> seen;
    walk(nodes, [&](HeadingNode& node) {
        std::string form = std::to_string(node.level) + "|" + node.text;
        const int count = ++seen[form];
        keys.emplace_back(&node, std::move(form) + "|" + std::to_string(count));
    });
    return keys;
}

std::vector<HeadingNode*> preOrder(const HeadingNode::Nodes& nodes) {
    std::vector<HeadingNode*> all;
    walk(nodes, [&](HeadingNode& node) { all.push_back(&node); });
    return all;
}

}  // namespace tovra

// HeadingNode.hpp - one heading of the document outline, with the deeper headings under it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovra {

struct OutlineHeading;

class HeadingNode {
public:
    using Nodes = std::vector<std::shared_ptr<HeadingNode>>;

    HeadingNode(int level, std::string text, std::int64_t from);
    HeadingNode(const HeadingNode&) = delete;
    HeadingNode& operator=(const HeadingNode&) = delete;

    /// The top-level nodes of headings given in document order: each heading holds the deeper
    /// ones that follow it up to the next of its level or higher. Levels may skip (a level 3
    /// after a level 1 is its child); a first heading of level 2 is at the top.
    static Nodes tree(const std::vector<OutlineHeading>& headings);

    const int level;
    const std::string text;
    /// Where the heading starts, in the page's offsets.
    std::int64_t from;
    Nodes children;
};

/// The node paired with its key, for every node of `nodes` in pre-order. A key names a heading
/// across rebuilds: "level|text|n" for the n-th heading of that level and text in the walk.
std::vector<std::pair<HeadingNode*, std::string>> headingKeys(const HeadingNode::Nodes& nodes);

/// Every node of `nodes`, in pre-order.
std::vector<HeadingNode*> preOrder(const HeadingNode::Nodes& nodes);

}  // namespace tovra

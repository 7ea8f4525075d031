// HeadingItems.cpp
#include "editor/HeadingItems.hpp"

#include <algorithm>

#include "shell/Localization.hpp"

namespace tovra {

std::vector<HeadingItem> headingItems(const std::vector<OutlineHeading>& outline, std::uint64_t caret) {
    std::vector<HeadingItem> items;
    // The current heading is the last one that starts at or before the caret.
    std::ptrdiff_t current = -1;
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(outline.size()) - 1; i >= 0; --i)
        if (outline[static_cast<std::size_t>(i)].from <= caret) {
            current = i;
            break;
        }
    std::vector<int> open;  // the levels of the enclosing headings
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const auto& heading = outline[i];
        while (!open.empty() && open.back() >= heading.level) open.pop_back();
        HeadingItem item;
        item.title = heading.text.empty() ? Localization::title("Untitled") : heading.text;
        item.from = heading.from;
        item.indent = std::min(static_cast<int>(open.size()), kMaxHeadingIndent);
        item.current = static_cast<std::ptrdiff_t>(i) == current;
        open.push_back(heading.level);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace tovra

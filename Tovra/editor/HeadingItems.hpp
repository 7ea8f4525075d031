// HeadingItems.hpp - the items of the toolbar's headings menu, indented by nesting, with the
// heading that holds the caret checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/PageSync.hpp"

namespace tovra {

struct HeadingItem {
    std::string title;
    /// The heading's source offset (UTF-16), what choosing it reveals.
    std::uint64_t from = 0;
    int indent = 0;
    bool current = false;
    bool operator==(const HeadingItem&) const = default;
};

/// Deeper nesting is shown at this indentation.
inline constexpr int kMaxHeadingIndent = 15;

/// One item per heading; `caret` is the selection head (UTF-16).
std::vector<HeadingItem> headingItems(const std::vector<OutlineHeading>& outline, std::uint64_t caret);

}  // namespace tovra

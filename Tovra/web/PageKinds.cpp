// PageKinds.cpp
#include "web/PageKinds.hpp"

#include <algorithm>

#include "web/PageKind.hpp"

namespace tovra::PageKinds {

// Exposes the two lists of message kinds as spans and looks up a kind's text by scanning them in
// turn for an exact match, so case and spacing count.
std::span<const ToPageKind> toPage() { return PageKind::toPageList; }
std::span<const FromPageKind> fromPage() { return PageKind::fromPageList; }

bool isToPage(std::string_view kind) {
    return std::ranges::any_of(toPage(), [kind](ToPageKind known) { return known.name() == kind; });
}

bool isFromPage(std::string_view kind) {
    return std::ranges::any_of(fromPage(), [kind](FromPageKind known) { return known.name() == kind; });
}

}  // namespace tovra::PageKinds

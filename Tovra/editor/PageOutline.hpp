// PageOutline.hpp - the page's headings and its caret's section, as one window hears them from
// its page. The window offers it to its features (WindowContext::find); what shows the outline
// listens here, while the window keeps the headings for everything else that reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <sigc++/signal.h>

#include "document/PageSync.hpp"

namespace tovra {

/// Main thread only.
struct PageOutline {
    using Starts = std::optional<std::vector<std::uint64_t>>;

    /// The document's headings changed; `starts` are their sorted offsets when known.
    sigc::signal<void(const std::vector<OutlineHeading>& headings, const Starts& starts)> outlineChanged;
    /// The section to mark moved: the caret's, at this UTF-16 offset, or the view's top while
    /// the caret is off screen.
    sigc::signal<void(std::uint64_t at)> caretMoved;
};

}  // namespace tovra

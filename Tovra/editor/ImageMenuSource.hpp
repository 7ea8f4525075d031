// ImageMenuSource.hpp - what the window's images feature offers its context menu: the image
// items for the image under the last right click.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/MenuEntry.hpp"
#include "platform/Clock.hpp"

namespace tovra {

/// Main thread only; offered through the window (WindowContext::find).
class ImageMenuSource {
public:
    /// The last right click: when it came, whether its image has no alt text, and whether it
    /// fell inside an embedded note.
    struct Click {
        Clock::TimePoint at;
        bool alt = false, embed = false;
    };
    /// The image items for `image` (the reference the last right click reported, and when);
    /// empty: none.
    virtual std::vector<MenuEntry> contextImageItems(
        const std::optional<std::pair<std::string, Clock::TimePoint>>& image, const std::optional<Click>& click) = 0;

protected:
    ~ImageMenuSource() = default;
};

}  // namespace tovra

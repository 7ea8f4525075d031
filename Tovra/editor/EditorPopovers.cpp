// EditorPopovers.cpp - rectangles of the page in the web view, and the staleness of forms.
#include "editor/EditorPopovers.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "editor/EditorLimits.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"

namespace tovra {

// Places an editor window's popovers by turning page rectangles into view rectangles, and ties an
// open form to the attachment generation it was opened in.
double popoverZoom(double storedZoom) {
    // NaN compares false with both bounds, so the clamp below would let it through into every
    // coordinate.
    if (std::isnan(storedZoom)) return kMinPageZoom;
    return std::clamp(storedZoom, kMinPageZoom, kMaxPageZoom);
}

ViewRect viewRect(const nlohmann::json& rect, double zoom, double minWidth, double top) {
    const auto member = [&](const char* key) {
        if (!rect.is_object()) return 0.0;
        const auto found = rect.find(key);
        return found != rect.end() && found->is_number() ? found->get<double>() : 0.0;
    };
    ViewRect view;
    view.x = zoom * member("x");
    // Only the page's own offset scales: y 20 at zoom 2 with top 30 gives 70, not 100.
    view.y = zoom * member("y") + top;
    view.width = std::max(zoom * member("width"), minWidth);
    view.height = std::max(zoom * member("height"), 1.0);
    return view;
}

PopoverToken PopoverToken::of(const WindowContext& context) { return PopoverToken{context.facts().generation()}; }

bool PopoverToken::current(const WindowContext& context) const {
    return current(context.facts().attached(), context.facts().generation());
}

}  // namespace tovra

// LinkPreviews.hpp - what the window's link forms offer its other features: a preview of a link
// at a spot of the page (Look Up in the context menu).
#pragma once

#include <string>

#include "editor/EditorPopovers.hpp"

namespace tovra {

/// Main thread only; offered through the window (WindowContext::find).
class LinkPreviews {
public:
    /// Previews the link `href` shown at `rect` of the web view; whether it did.
    virtual bool previewLink(const std::string& href, const ViewRect& rect) = 0;

protected:
    ~LinkPreviews() = default;
};

}  // namespace tovra

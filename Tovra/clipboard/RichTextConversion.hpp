// RichTextConversion.hpp - the rich-text pass of a page's copy, when something other than the
// clipboard feature's own pandoc run is to make it.
#pragma once

#include <string>

namespace tovra {

/// Main thread only. Offered through the editor services' WindowOffers; none: the clipboard
/// feature converts the HTML itself.
class RichTextConversion {
public:
    /// Adds the rich text of the page's copied `html` to our own clipboard content that holds
    /// its HTML but no rich text yet.
    virtual void addRichText(const std::string& html) = 0;

protected:
    ~RichTextConversion() = default;
};

}  // namespace tovra

// WebHold.hpp - the web view's holder in the pane: normally the view fills it; while the page
// holds its layout for a slide, the view keeps a fixed width and its leading edge moves with the
// holder's width, so the text glides with the column instead of reflowing each frame.
#pragma once

#include "editor/ColumnLayout.hpp"

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace tovra {

/// The widget belongs to the pane's widget tree.
class WebHold {
public:
    WebHold();
    Gtk::Widget& widget() const;
    /// Puts `child` (the web view) in, in place of the one held now; null empties the holder.
    void setChild(Gtk::Widget* child);
    /// Pins the child: `placement.width` wide, its leading edge at slope × width + offset.
    void hold(const HoldPlacement& placement);
    /// Lets the child fill the holder again.
    void release();
    bool held() const;

private:
    class Widget;
    Widget* widget_;
};

}  // namespace tovra

// EditorPane.hpp - the editor column of a window: the slot of the find bar above the web view,
// and the hairline seam along its leading edge.
#pragma once

#include <memory>
#include <utility>

typedef struct _GtkWidget GtkWidget;

namespace Gtk {
class Box;
class Overlay;
class Picture;
class Separator;
class Widget;
}  // namespace Gtk

namespace tovra {

class WebHold;

/// The widgets belong to the window's widget tree; the pane refers to them while its tab lives.
class EditorPane {
public:
    EditorPane();
    ~EditorPane();
    EditorPane(const EditorPane&) = delete;
    EditorPane& operator=(const EditorPane&) = delete;

    /// The pane's own widget, for the split to hold.
    Gtk::Widget& widget() const;

    /// Makes the find bar's slot (hidden, until the bar opens) and the seam (hidden).
    void makeFindBarSlot();
    Gtk::Box* findBarSlot() const noexcept { return findBar_; }
    Gtk::Separator* listSeam() const noexcept { return seam_; }

    /// Puts `web` below the find bar's slot, in place of the view there now; the old view
    /// leaves the pane and is never shown again.
    void setWeb(GtkWidget* web);
    GtkWidget* web() const noexcept { return web_; }

    /// Hides the web view behind the window's background, or shows it. A covered view still
    /// draws: WebKit makes no frames for a view GTK does not draw (one with opacity 0).
    void setWebCovered(bool covered);
    bool webCovered() const;
    /// Shows a still picture of the web view over it while the columns change, or drops it.
    void freezeWeb(bool frozen);
    /// The web view's slot's size, which the page lays its text out for.
    std::pair<int, int> webSize() const;
    /// The web view's holder, which pins it during a slide.
    WebHold& webHold() const noexcept { return *hold_; }

    /// Lays `widget` out over the pane at its own requested size, unseen, never taking the
    /// pointer and never widening the window: for a web view that must be laid out to draw,
    /// such as an export's snapshot. removeHidden() takes it away again, pane or not.
    void addHidden(GtkWidget* widget);
    static void removeHidden(GtkWidget* widget);

private:
    Gtk::Overlay* root_;
    Gtk::Box* column_;
    Gtk::Overlay* webSlot_;
    Gtk::Box* findBar_ = nullptr;
    Gtk::Separator* seam_ = nullptr;
    Gtk::Box* cover_;
    Gtk::Picture* still_ = nullptr;
    std::unique_ptr<WebHold> hold_;
    GtkWidget* web_ = nullptr;
    bool hiddenPlaced_ = false;
};

}  // namespace tovra

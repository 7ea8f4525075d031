// WebHold.cpp
#include "editor/WebHold.hpp"

#include "editor/ColumnSplit.hpp"

#include <gtkmm.h>
#include <gtkmm/init.h>

#include <cmath>
#include <optional>

namespace tovra {

// Shows one child widget, either stretched over the whole area or placed by a linear formula of
// the current width. WebHold's calls only swap the child or change the placement, then queue a
// layout pass. size_allocate_vfunc reads both, so a placement set before a child applies once one
// arrives.
class WebHold::Widget final : public Gtk::Widget {
public:
    Widget() {
        set_hexpand(true);
        set_vexpand(true);
        set_overflow(Gtk::Overflow::HIDDEN);
        // GTK needs children unparented before their parent is finalized; whichever of this
        // handler and the destructor runs second finds child_ null and does nothing.
        signal_destroy().connect([this] { setChild(nullptr); });
    }
    ~Widget() override { setChild(nullptr); }

    void setChild(Gtk::Widget* child) {
        if (child_ == child) return;
        if (child_) child_->unparent();
        child_ = child;
        if (child_) child_->set_parent(*this);
        queue_resize();
    }

    std::optional<HoldPlacement> placement;
    Gtk::Widget* child_ = nullptr;

private:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        if (child_) child_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        // A held view may be wider than the pane: the pane does not grow for it.
        if (orientation == Gtk::Orientation::HORIZONTAL) minimum = 0;
    }

    void size_allocate_vfunc(int width, int height, int baseline) override {
        if (!child_) return;
        if (!placement) {
            child_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
            return;
        }
        // With slope 0.5 and offset -100, a width of 800 gives x = 300; a width of 100 gives -50,
        // and the hidden overflow clips what sticks out.
        const int x = int(std::lround(placement->slope * width + placement->offset));
        child_->size_allocate(Gtk::Allocation(x, 0, int(std::lround(placement->width)), height), baseline);
    }
};

// The comma operator runs initGtkmmTypes() before the widget is constructed.
WebHold::WebHold() : widget_((initGtkmmTypes(), Gtk::make_managed<Widget>())) {}

Gtk::Widget& WebHold::widget() const { return *widget_; }
void WebHold::setChild(Gtk::Widget* child) { widget_->setChild(child); }
void WebHold::hold(const HoldPlacement& placement) {
    widget_->placement = placement;
    // measure_vfunc ignores the placement, so reallocating is enough.
    widget_->queue_allocate();
}
void WebHold::release() {
    widget_->placement.reset();
    widget_->queue_allocate();
}
bool WebHold::held() const { return widget_->placement.has_value(); }

}  // namespace tovra

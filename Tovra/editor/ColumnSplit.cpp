// ColumnSplit.cpp - the column container: allocation, the divider drag and the slide.
#include "editor/ColumnSplit.hpp"

#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "editor/ColumnLayout.hpp"

namespace tovra {

// Gtk::Paned nests two panes and always has a visible handle, so the three columns get a
// container of their own.
class ColumnSplit::Widget final : public Gtk::Widget {
public:
    // Lays out two side columns and an editor from the state in side_: a wanted width, its limits,
    // the collapsed state and the part that shows during a slide. fitted() and frames() turn that
    // state into geometry, which drawing positions, cursor, divider hits and drags share. Drags
    // and slides only change side_ and queue a new allocation; size_allocate_vfunc() then places
    // the children. setCollapsed() is where a slide comes to rest, whether it ran to its end or
    // was cut short.
    explicit Widget(ColumnSplit& owner) : owner_(owner) {
        set_overflow(Gtk::Overflow::HIDDEN);
        set_hexpand(true);
        set_vexpand(true);
        side_[0].minimum = kSidebarMin, side_[0].maximum = kSidebarMax, side_[0].width = kTreeWidth;
        side_[1].minimum = kListMin, side_[1].maximum = kListMax, side_[1].width = kListWidth;

        // Capture phase: the press near an edge belongs to the divider, not to the column under it.
        drag_ = Gtk::GestureDrag::create();
        drag_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        drag_->signal_drag_begin().connect([this](double x, double y) { dragBegin(x, y); });
        drag_->signal_drag_update().connect([this](double dx, double) { dragUpdate(dx); });
        drag_->signal_drag_end().connect([this](double, double) { dragEnd(); });
        add_controller(drag_);

        auto keys = Gtk::EventControllerKey::create();
        keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        // The handler is connected ahead of the default one (the last argument), so its result
        // decides whether the key travels on. Without a drag it returns false and keys reach the
        // columns as usual.
        keys->signal_key_pressed().connect(
            [this](guint key, guint, Gdk::ModifierType) {
                if (!dragging_)
                    return false;
                // cancelled() supplies the position to go back to, and drag() applies the usual
                // limits to it. With dragging_ empty, later pointer motion is ignored and
                // dragEnd() does not call resized.
                if (key == GDK_KEY_Escape) {
                    drag(dragging_->divider(), dragging_->cancelled());
                    // The press stays claimed: its release reaches no column.
                    dragging_.reset();
                }
                return true;  // other keys wait until the button is released
            },
            false);
        add_controller(keys);

        auto motion = Gtk::EventControllerMotion::create();
        motion->signal_motion().connect([this](double x, double y) {
            // During a drag the resize cursor stays even when the pointer gets ahead of a divider
            // that stopped at its limit.
            const bool near = dragging_ || dividerAt(frames(), get_width(), get_height(), x, y);
            set_cursor(near ? "col-resize" : "");
        });
        add_controller(motion);
        signal_destroy().connect([this] { unparentAll(); });
    }

    ~Widget() override { unparentAll(); }

    // A managed widget is deleted after GTK disposed of it, which wants its children gone first.
    void unparentAll() {
        // Runs from both the destroy signal and the destructor. Each pointer is cleared before its
        // child is unparented, so the second run finds nothing left to do.
        for (Gtk::Widget*& child : children_)
            if (Gtk::Widget* gone = std::exchange(child, nullptr))
                gone->unparent();
    }

    // The widgets must have no parent yet, as GTK's set_parent requires. Their order fixes the
    // indexes: children_[0] and children_[1] go with side_[0] and side_[1], while the editor at 2
    // has no Side.
    void setColumns(Gtk::Widget& sidebar, Gtk::Widget& list, Gtk::Widget& editor) {
        children_ = {&sidebar, &list, &editor};
        for (Gtk::Widget* child : children_)
            child->set_parent(*this);
        queue_resize();
    }

    // `width` is the wanted width, which a narrow split may lay out smaller without changing it.
    // `collapsed` keeps its old value throughout a slide and changes only when setCollapsed() ends
    // it.
    struct Side {
        double minimum = 0, maximum = 0, width = 0;
        bool collapsed = false;
        // How much of the column shows, 0 to 1, while it slides.
        double shown = 1;
        // Set only while a slide runs, so it also serves as the sign that the column is moving.
        std::optional<guint> tick;
        std::function<void()> done;
    };

    std::array<Side, 2> side_;

    // A column that slides in already counts: the window grows before it moves.
    bool present(std::size_t column) const { return !side_[column].collapsed || side_[column].tick; }

    // The side columns' widths as laid out in a split `width` wide.
    std::array<double, 2> fitted(double width) const {
        std::array<SideSpan, 2> spans;
        for (std::size_t i = 0; i < 2; ++i)
            spans[i] = {side_[i].width, side_[i].minimum, side_[i].shown};
        return fittedWidths(width, spans);
    }

    std::array<ColumnFrame, 3> frames() const {
        // With fitted widths of 200 and 300, the sidebar half shown and a split 1200 wide, the
        // sidebar takes 0 to 100, the list 100 to 400 and the editor the remaining 800. The last
        // member is true only for a column that is collapsed and at rest.
        const auto widths = fitted(get_width());
        const double s = widths[0] * side_[0].shown, l = widths[1] * side_[1].shown;
        return {ColumnFrame{0, s, side_[0].collapsed && !side_[0].tick},
                ColumnFrame{s, l, side_[1].collapsed && !side_[1].tick},
                ColumnFrame{s + l, std::max(0.0, get_width() - s - l), false}};
    }

    double position(int divider) const {
        const auto f = frames();
        return f[static_cast<std::size_t>(divider)].x + f[static_cast<std::size_t>(divider)].width;
    }

    void setPosition(int divider, double position) {
        Side& s = side_[static_cast<std::size_t>(divider)];
        // The list's width is what remains right of the sidebar: divider 1 at 500 beside a fully
        // shown sidebar of 200 asks for 300, which is then clamped to the list's limits.
        const double left = divider == 1 ? side_[0].width * side_[0].shown : 0;
        s.width = std::clamp(position - left, s.minimum, s.maximum);
        queue_allocate();
    }

    // Ends a running slide and puts the column in its final state before calling anyone, so
    // callbacks see the finished values. `done` is taken out of the Side first and therefore runs
    // once, ahead of collapseChanged.
    void setCollapsed(int column, bool collapsed) {
        Side& s = side_[static_cast<std::size_t>(column)];
        stopTick(s);
        // Compared before the state is overwritten, so setting the same state again does not
        // report a change.
        const bool changed = s.collapsed != collapsed;
        s.collapsed = collapsed;
        s.shown = collapsed ? 0 : 1;
        children_[static_cast<std::size_t>(column)]->set_child_visible(!collapsed);
        queue_resize();
        if (auto done = std::exchange(s.done, nullptr))
            done();
        if (changed && owner_.collapseChanged)
            owner_.collapseChanged(column, collapsed);
    }

    void animate(int column, bool collapsed, std::chrono::milliseconds duration, std::function<void()> done) {
        Side& s = side_[static_cast<std::size_t>(column)];
        // `collapsed` is still the old state during a slide. Asking a column that is sliding out
        // to be shown therefore lands here: it jumps back to fully shown, the earlier slide's
        // `done` runs, then the new one.
        if (s.collapsed == collapsed || !get_mapped() || duration.count() <= 0) {
            setCollapsed(column, collapsed);
            if (done)
                done();
            return;
        }
        // Reached with a slide under way when the same target is asked for again. The earlier
        // caller gets its `done` now, and the new slide continues from the part currently shown.
        stopTick(s);
        if (auto earlier = std::exchange(s.done, nullptr))
            earlier();
        s.done = std::move(done);
        // A collapsed child was hidden by setCollapsed() and would not appear while sliding in.
        children_[static_cast<std::size_t>(column)]->set_child_visible(true);
        const double from = s.shown, to = collapsed ? 0 : 1;
        std::optional<gint64> start;
        s.tick = add_tick_callback([this, column, collapsed, from, to, duration,
                                    start](const Glib::RefPtr<Gdk::FrameClock>& clock) mutable {
            Side& side = side_[static_cast<std::size_t>(column)];
            // Time counts from the first frame, not from the call, so a delay before that frame
            // does not shorten the slide.
            if (!start)
                start = clock->get_frame_time();
            // Frame times are in microseconds, the duration in milliseconds. In a 200 ms slide, 50
            // ms gives t = 0.25 and eased = 0.0625 * 2.5, about 0.16, so a column sliding out from
            // 1 still shows 0.84. The curve starts and ends slowly.
            const double t = std::min(1.0, double(clock->get_frame_time() - *start) / (duration.count() * 1000.0));
            const double eased = t * t * (3 - 2 * t);
            side.shown = from + (to - from) * eased;
            queue_allocate();
            if (t < 1)
                return true;
            // Cleared first so that setCollapsed() does not remove the callback that is running;
            // returning false removes it.
            side.tick.reset();
            setCollapsed(column, collapsed);
            return false;
        });
        // A column sliding in now counts in present(), so the split's minimum must be measured
        // again and not just its children placed.
        queue_resize();
    }

private:
    void stopTick(Side& s) {
        if (s.tick)
            remove_tick_callback(*std::exchange(s.tick, std::nullopt));
    }

    void dragBegin(double x, double y) {
        const auto divider = dividerAt(frames(), get_width(), get_height(), x, y);
        // Denying the gesture lets a press away from the dividers go on to the column beneath it.
        if (!divider) {
            drag_->set_state(Gtk::EventSequenceState::DENIED);
            return;
        }
        drag_->set_state(Gtk::EventSequenceState::CLAIMED);
        dragging_.emplace(*divider, position(*divider), x);
        grab_focus();
    }

    void dragUpdate(double dx) {
        if (!dragging_)
            return;
        // The signal reports an offset from the press, while moved() gets a position in the
        // widget: a press at 300 dragged by -40 passes 260.
        double startX = 0, startY = 0;
        drag_->get_start_point(startX, startY);
        drag(dragging_->divider(), dragging_->moved(startX + dx));
    }

    // A dragged divider goes where the pointer is, but stops where the editor would get narrower
    // than its minimum.
    void drag(int divider, double position) {
        const auto f = frames();
        Side& s = side_[static_cast<std::size_t>(divider)];
        const double left = f[static_cast<std::size_t>(divider)].x;
        // The other side column counts with the width it is laid out at, so a collapsed one leaves
        // its room to the dragged column.
        const double beside = divider == 0 ? f[1].width : f[0].width;
        const double widest = std::min(s.maximum, widestDrag(get_width(), s.minimum, beside));
        // In a very narrow split `widest` can fall below the minimum. The inner max keeps the
        // bounds in order, which std::clamp requires, and the column then stays at its minimum.
        s.width = std::clamp(position - left, s.minimum, std::max(s.minimum, widest));
        queue_allocate();
    }

    void dragEnd() {
        // dragging_ is empty after a press that hit no divider and after Escape, so neither
        // reports a resize.
        if (dragging_ && owner_.resized)
            owner_.resized();
        dragging_.reset();
    }

    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

    // Across, the split needs each column at its minimum: the editor's and the shown side
    // columns'. The window follows, so it grows for a column shown in a window too narrow and
    // cannot be made narrower than its columns.
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            if (!children_[i])
                continue;
            int childMin = 0, childNat = 0, b1 = 0, b2 = 0;
            children_[i]->measure(orientation, -1, childMin, childNat, b1, b2);
            if (orientation == Gtk::Orientation::HORIZONTAL) {
                // A column collapsed at rest asks for no width, but its height still counts in the
                // vertical branch.
                if (i < 2 && !present(i))
                    continue;
                const double least = i == 2 ? kEditorMin : side_[i].minimum;
                const double own = i == 2 ? least : side_[i].width;
                // The larger of the child's own minimum and the column's limit wins, rounded up so
                // no fraction is lost: a limit of 180.5 asks for 181, or for 200 if the child
                // needs that.
                minimum += std::max(childMin, int(std::ceil(least)));
                natural += std::max(childNat, int(std::ceil(own)));
            } else {
                minimum = std::max(minimum, childMin);
                natural = std::max(natural, childNat);
            }
        }
    }

    void size_allocate_vfunc(int width, int height, int) override {
        if (!children_[2])
            return;
        const auto widths = fitted(width);
        double x = 0;
        for (std::size_t i = 0; i < 2; ++i) {
            const double shown = side_[i].shown, w = widths[i];
            // A sliding column keeps its width and moves under its left neighbour's edge.
            if (children_[i]->get_child_visible()) {
                int childMin = 0, nat = 0, b1 = 0, b2 = 0;
                children_[i]->measure(Gtk::Orientation::HORIZONTAL, -1, childMin, nat, b1, b2);
                // With x at 200, a width of 300 and half of it showing, the child starts at 50 and
                // ends at 350, exactly where the next column begins. GTK expects at least the
                // measured minimum, so a smaller width is raised to it.
                children_[i]->size_allocate(Gtk::Allocation(int(x - w * (1 - shown)), 0, std::max(int(w), childMin), height), -1);
            }
            x += w * shown;
        }
        int editorMin = 0, nat = 0, b1 = 0, b2 = 0;
        children_[2]->measure(Gtk::Orientation::HORIZONTAL, -1, editorMin, nat, b1, b2);
        // An editor given its minimum in too little room runs past the right edge, where the
        // widget's hidden overflow cuts it off.
        children_[2]->size_allocate(Gtk::Allocation(int(x), 0, std::max(width - int(x), editorMin), height), -1);
    }

    ColumnSplit& owner_;
    std::array<Gtk::Widget*, 3> children_{};
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    std::optional<DividerDrag> dragging_;
};

void initGtkmmTypes() {
    // A function-local static is initialised on the first call only, so repeated calls cost
    // nothing.
    static const bool done = (Gtk::init_gtkmm_internals(), true);
    (void)done;
}

// The comma expression registers the types before the widget is constructed. The widget is
// managed, so its parent deletes it, not this class.
ColumnSplit::ColumnSplit() : widget_((initGtkmmTypes(), Gtk::make_managed<Widget>(*this))) {}
ColumnSplit::~ColumnSplit() = default;

Gtk::Widget& ColumnSplit::widget() const { return *widget_; }
void ColumnSplit::setColumns(Gtk::Widget& sidebar, Gtk::Widget& list, Gtk::Widget& editor) {
    widget_->setColumns(sidebar, list, editor);
}
void ColumnSplit::setLimits(int column, double minimum, double maximum) {
    // at() throws for an index other than 0 or 1, the editor's 2 included. `minimum` must not
    // exceed `maximum`, as the clamp below relies on it.
    auto& s = widget_->side_.at(static_cast<std::size_t>(column));
    s.minimum = minimum;
    s.maximum = maximum;
    // The old width is not remembered: 300 under a new maximum of 250 becomes 250 and stays so
    // when the limit is raised again.
    s.width = std::clamp(s.width, minimum, maximum);
    widget_->queue_resize();
}
double ColumnSplit::minimum(int column) const { return widget_->side_.at(static_cast<std::size_t>(column)).minimum; }
double ColumnSplit::maximum(int column) const { return widget_->side_.at(static_cast<std::size_t>(column)).maximum; }
bool ColumnSplit::collapsed(int column) const { return widget_->side_.at(static_cast<std::size_t>(column)).collapsed; }
double ColumnSplit::width(int column) const { return widget_->side_.at(static_cast<std::size_t>(column)).width; }
void ColumnSplit::setCollapsed(int column, bool collapsed) { widget_->setCollapsed(column, collapsed); }
void ColumnSplit::animateCollapsed(int column, bool collapsed, std::chrono::milliseconds duration,
                                   std::function<void()> done) {
    widget_->animate(column, collapsed, duration, std::move(done));
}
void ColumnSplit::setPosition(int divider, double position) { widget_->setPosition(divider, position); }
double ColumnSplit::position(int divider) const { return widget_->position(divider); }

}  // namespace tovra

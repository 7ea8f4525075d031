// ColumnSplit.hpp - the window's three columns side by side (sidebar, notes list, editor) with
// dividers that take no width but can be grabbed near a column's edge and dragged; Escape puts a
// dragged divider back. Side columns collapse at once or slide on the widget's frame clock. The
// editor keeps its minimum width: the split asks for all shown columns' minimums (so the window
// grows to them), narrows the side columns where they would crowd it, and stops a drag there.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace tovra {

/// Our own widgets draw through wrapped snapshots, which need gtkmm's types registered even where
/// no Gtk::Application was made (the application makes one; tests may not).
void initGtkmmTypes();

/// The widget belongs to the window's widget tree; the split refers to it while its tab lives.
class ColumnSplit {
public:
    ColumnSplit();
    ~ColumnSplit();
    ColumnSplit(const ColumnSplit&) = delete;
    ColumnSplit& operator=(const ColumnSplit&) = delete;

    Gtk::Widget& widget() const;
    /// Puts the three columns in: 0 the sidebar, 1 the notes list, 2 the editor.
    void setColumns(Gtk::Widget& sidebar, Gtk::Widget& list, Gtk::Widget& editor);

    /// Side columns (0 or 1): their limits, width and collapsed state.
    void setLimits(int column, double minimum, double maximum);
    double minimum(int column) const;
    double maximum(int column) const;
    bool collapsed(int column) const;
    /// The width a shown column keeps, or a collapsed one will have when shown; a split too
    /// narrow for it lays it out narrower without changing it.
    double width(int column) const;
    /// Collapses or shows `column` at once (ending a slide of it).
    void setCollapsed(int column, bool collapsed);
    /// Slides `column` to `collapsed` over `duration`; `done` runs once when it arrives (at
    /// once when nothing moves or the widget is not on screen).
    void animateCollapsed(int column, bool collapsed, std::chrono::milliseconds duration, std::function<void()> done);

    /// Divider 0 lies at the sidebar's right edge, divider 1 at the list's. Places it within the
    /// column's limits; `position` answers where it is laid out.
    void setPosition(int divider, double position);
    double position(int divider) const;

    /// Called after a change of a side column's collapsed state (`column`, the new state); set
    /// by the controller.
    std::function<void(int, bool)> collapseChanged;
    /// Called after a drag moved a divider.
    std::function<void()> resized;

private:
    class Widget;
    Widget* widget_;
};

}  // namespace tovra

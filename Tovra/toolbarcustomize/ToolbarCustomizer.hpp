// ToolbarCustomizer.hpp - the window in which the user arranges the toolbar: the items shown, in
// order, each to move or remove, the items that may be added, and the default set.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "toolbarcustomize/ToolbarEdits.hpp"

namespace Gtk {
class ListBox;
class Window;
}  // namespace Gtk

namespace tovra {

class Defaults;

/// Main thread only. Each change is stored at once; every window's toolbar follows the stored
/// list.
class ToolbarCustomizer {
public:
    ToolbarCustomizer(Gtk::Window& parent, Defaults& defaults);
    ~ToolbarCustomizer();
    ToolbarCustomizer(const ToolbarCustomizer&) = delete;
    ToolbarCustomizer& operator=(const ToolbarCustomizer&) = delete;

    /// Shows the window with the list as stored now.
    void present();
    bool visible() const;
    Gtk::Window& window() const { return *window_; }

    /// What the buttons do; `row` counts the rows the user sees.
    void remove(std::size_t row);
    /// Moves the row up (`by` -1) or down (`by` 1) past the next row the user sees.
    void move(std::size_t row, int by);
    void add(const std::string& id);
    void useDefaultSet();
    /// The identifiers of the rows the user sees, in order.
    ToolbarEdits::Layout rows() const;

private:
    void apply(const std::optional<ToolbarEdits::Layout>& changed);
    void later(std::function<void()> change);
    /// Fills both lists from the stored list.
    void refill();
    /// The index in the whole list of the `row`th row the user sees.
    std::optional<std::size_t> indexOf(std::size_t row) const;

    Defaults& defaults_;
    std::unique_ptr<Gtk::Window> window_;
    Gtk::ListBox* shown_ = nullptr;
    Gtk::ListBox* more_ = nullptr;
    ToolbarEdits::Layout layout_;
};

}  // namespace tovra

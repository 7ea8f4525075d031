// OutlineList.hpp - the document outline on screen: a list view over the headings' tree in a
// scroller of its own.
#pragma once

#include <functional>
#include <memory>

#include "folders/HeadingNode.hpp"
#include "folders/OutlinePort.hpp"

namespace Gtk {
class Widget;
}

namespace tovra {

class OutlineList final : public OutlinePort {
public:
    struct Hooks {
        /// The top-level headings to show.
        std::function<const HeadingNode::Nodes&()> headings;
        /// A row was clicked or activated.
        std::function<void(std::size_t row)> clicked;
        std::function<void(std::size_t row)> activated;
        /// A right click at `x`, `y` of the list view.
        std::function<void(double x, double y)> contextMenu;
    };

    explicit OutlineList(Hooks hooks);
    ~OutlineList() override;
    OutlineList(const OutlineList&) = delete;
    OutlineList& operator=(const OutlineList&) = delete;

    /// The scroller holding the list.
    Gtk::Widget& widget();
    /// The list view inside it, which context menus point into.
    Gtk::Widget& listWidget();
    /// The heading of a row.
    std::shared_ptr<HeadingNode> headingAt(std::size_t row) const;
    std::size_t rowCount() const;
    void grabFocus();

    void reload() override;
    bool isExpanded(const HeadingNode& node) const override;
    void expand(const HeadingNode& node) override;
    void collapse(const HeadingNode& node, bool descendants) override;
    std::optional<std::size_t> rowOf(const HeadingNode& node) const override;
    std::optional<std::size_t> selectedRow() const override;
    std::shared_ptr<HeadingNode> selectedHeading() const override;
    void select(std::size_t row) override;
    void deselectAll() override;
    void scrollTo(std::size_t row) override;
    bool hasFocus() const override;
    std::optional<ScrollOrigin> scrollOrigin() const override;
    void setScrollOrigin(ScrollOrigin origin) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovra

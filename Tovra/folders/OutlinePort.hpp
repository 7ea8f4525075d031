// OutlinePort.hpp - what the document outline's logic asks of the list view that shows it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "folders/ScrollOrigin.hpp"

namespace tovra {

class HeadingNode;

/// The outline's view as the model sees it. The view lists DocumentOutline::headings().
class OutlinePort {
public:
    virtual ~OutlinePort() = default;

    /// Shows the model's headings anew, every row collapsed and none selected.
    virtual void reload() = 0;
    virtual bool isExpanded(const HeadingNode& node) const = 0;
    /// Expands this one row (its parents must be expanded for it to have one).
    virtual void expand(const HeadingNode& node) = 0;
    /// Collapses the row, and with `descendants` every row under it too.
    virtual void collapse(const HeadingNode& node, bool descendants) = 0;

    /// The node's row, when it has one (its parents are expanded).
    virtual std::optional<std::size_t> rowOf(const HeadingNode& node) const = 0;
    virtual std::optional<std::size_t> selectedRow() const = 0;
    /// The heading of the selected row, if any.
    virtual std::shared_ptr<HeadingNode> selectedHeading() const = 0;
    /// Selects exactly this row.
    virtual void select(std::size_t row) = 0;
    virtual void deselectAll() = 0;
    virtual void scrollTo(std::size_t row) = 0;

    /// The outline has the keyboard focus of its window.
    virtual bool hasFocus() const = 0;
    /// Where its scroll view is; nothing without one.
    virtual std::optional<ScrollOrigin> scrollOrigin() const = 0;
    virtual void setScrollOrigin(ScrollOrigin origin) = 0;
};

}  // namespace tovra

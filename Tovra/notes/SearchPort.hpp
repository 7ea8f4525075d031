// SearchPort.hpp - what folder search asks of the list view that shows its results.
#pragma once

#include <cstddef>
#include <optional>

#include "folders/ScrollOrigin.hpp"
#include "notes/FolderSearch.hpp"

namespace tovra {

/// The results list as the search sees it. The view lists FolderSearch::kids().
class SearchPort {
public:
    virtual ~SearchPort() = default;

    /// Shows the search's rows anew, every row collapsed and none selected.
    virtual void reload() = 0;
    virtual bool isExpanded(const FolderSearch::Item& item) const = 0;
    /// Expands this one row (its parents must be expanded for it to have one).
    virtual void expand(const FolderSearch::Item& item) = 0;

    /// The item's row, when it has one.
    virtual std::optional<std::size_t> rowOf(const FolderSearch::Item& item) const = 0;
    /// The item of a row; null past the last.
    virtual const FolderSearch::Item* itemAt(std::size_t row) const = 0;
    /// The item of the selected row, if any.
    virtual const FolderSearch::Item* selectedItem() const = 0;
    /// Selects exactly this row.
    virtual void select(std::size_t row) = 0;
    virtual void scrollTo(std::size_t row) = 0;

    /// Where its scroll view is; nothing without one.
    virtual std::optional<ScrollOrigin> scrollOrigin() const = 0;
    /// Lays the list out and scrolls as near to `origin` as its size allows.
    virtual void setScrollOrigin(ScrollOrigin origin) = 0;
};

}  // namespace tovra

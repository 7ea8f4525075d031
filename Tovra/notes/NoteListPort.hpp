// NoteListPort.hpp - what the notes list's logic asks of the table that shows it.
#pragma once

#include <cstddef>
#include <optional>

#include "notes/NoteList.hpp"

namespace tovra {

/// The table of one window's notes list as the model sees it. Rows are NoteList::rows(); the
/// view asks the list for their heights and texts.
class NoteListPort {
public:
    virtual ~NoteListPort() = default;

    /// The rows from `first` changed: `removed` rows there gave way to `added` ones, and the rows
    /// before and after are the same notes and titles as before, in the same order.
    virtual void replaceRows(std::size_t first, std::size_t removed, std::size_t added) = 0;
    /// One row's texts changed.
    virtual void reloadRow(std::size_t row) = 0;

    virtual std::optional<std::size_t> selectedRow() const = 0;
    /// Selects exactly this row; the view reports the change to NoteList::selectionChanged.
    virtual void select(std::size_t row) = 0;
    virtual void deselectAll() = 0;
    virtual void scrollTo(std::size_t row) = 0;
    /// Whether the table has the keyboard focus of its window.
    virtual bool hasFocus() const = 0;

    /// The vertical scroll position, kept across a rebuild of the rows.
    virtual double scrollOffset() const = 0;
    virtual void setScrollOffset(double offset) = 0;
    /// The height of the visible part of the table; not a finite number while it has none.
    virtual double visibleHeight() const = 0;

    /// Shows the empty-state panel over the table, or hides it (EmptyState::hidden); the
    /// spinner turns only in EmptyState::reading.
    virtual void showEmpty(NoteList::EmptyState state) = 0;
};

}  // namespace tovra

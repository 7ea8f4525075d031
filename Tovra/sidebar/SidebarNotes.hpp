// SidebarNotes.hpp - what a sidebar shows of the notes views: the notes-list column of its
// window and the folder search's field and results, with the models behind them. The
// application makes them from the notes views for each sidebar (SidebarHooks::makeNotes).
#pragma once

#include <functional>
#include <memory>

#include "notes/FolderSearch.hpp"
#include "notes/NoteList.hpp"

namespace Gtk {
class Widget;
}

namespace tovra {

class SidebarController;

/// One window's notes views. Main thread only; the sidebar places the widgets and removes them
/// before it lets the views go.
class SidebarNotes {
public:
    virtual ~SidebarNotes() = default;

    /// The notes-list column's content.
    virtual Gtk::Widget& column() = 0;
    /// The folder search's field and its results list.
    virtual Gtk::Widget& searchField() = 0;
    virtual Gtk::Widget& searchResults() = 0;

    virtual NoteList& list() = 0;
    virtual FolderSearch& search() = 0;

    /// The keyboard focus is in the notes list's rows.
    virtual bool listHasFocus() const = 0;
    virtual void focusList() = 0;
    /// The focus is in the search field, or goes there with its whole text selected.
    virtual bool searchFieldHasFocus() const = 0;
    virtual void focusSearchField() = 0;
};

/// Makes the notes views of `sidebar`, with the hooks through which they reach it.
using MakeSidebarNotes =
    std::function<std::unique_ptr<SidebarNotes>(SidebarController& sidebar, NoteListHooks list, FolderSearchHooks search)>;

}  // namespace tovra

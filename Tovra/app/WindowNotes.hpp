// WindowNotes.hpp - the notes views of one window's sidebar: its notes list with the column
// that shows it, and its folder search's field and results, made for the sidebar's seam.
#pragma once

#include <memory>

#include "noteslist/NotesColumn.hpp"
#include "sidebar/SidebarNotes.hpp"

namespace tovra {

class FolderSearchView;

/// Main thread only.
class WindowNotes final : public SidebarNotes {
public:
    /// Shows `list`, made over the column's port, in `column`.
    WindowNotes(std::unique_ptr<NotesColumn> column, std::unique_ptr<NoteList> list,
                std::unique_ptr<FolderSearchView> search);
    ~WindowNotes() override;
    WindowNotes(const WindowNotes&) = delete;
    WindowNotes& operator=(const WindowNotes&) = delete;

    Gtk::Widget& column() override;
    Gtk::Widget& searchField() override;
    Gtk::Widget& searchResults() override;
    NoteList& list() override;
    FolderSearch& search() override;
    bool listHasFocus() const override;
    void focusList() override;
    bool searchFieldHasFocus() const override;
    void focusSearchField() override;

    NotesColumn& notesColumn() noexcept { return *column_; }
    FolderSearchView& searchView() noexcept { return *search_; }

private:
    std::unique_ptr<NotesColumn> column_;
    std::unique_ptr<NoteList> list_;
    std::unique_ptr<FolderSearchView> search_;
};

}  // namespace tovra

// WindowNotes.cpp - the notes column and the folder search views behind the sidebar's seam.
#include "app/WindowNotes.hpp"

#include <gtkmm.h>

#include "noteslist/FolderSearchView.hpp"
#include "ui/KeyboardFocus.hpp"

namespace tovra {

namespace {

bool focusWithin(Gtk::Widget& widget) { return KeyboardFocus::within(widget.gobj()); }

}  // namespace

WindowNotes::WindowNotes(std::unique_ptr<NotesColumn> column, std::unique_ptr<NoteList> list,
                         std::unique_ptr<FolderSearchView> search)
    : column_(std::move(column)), list_(std::move(list)), search_(std::move(search)) {
    column_->show(list_.get());
}

// The search goes first: its runs may still ask the sidebar, which also lists through the column.
// The list goes before the column that shows it.
WindowNotes::~WindowNotes() {
    search_.reset();
    column_->show(nullptr);
    list_.reset();
}

Gtk::Widget& WindowNotes::column() { return column_->widget(); }

Gtk::Widget& WindowNotes::searchField() { return search_->field(); }

Gtk::Widget& WindowNotes::searchResults() { return search_->results(); }

NoteList& WindowNotes::list() { return *list_; }

FolderSearch& WindowNotes::search() { return search_->search(); }

bool WindowNotes::listHasFocus() const { return focusWithin(column_->widget()); }

void WindowNotes::focusList() {
    // The rows' list view, not the empty-state panel's button over it.
    for (auto* child = column_->widget().get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(child); scroller && scroller->get_child()) {
            scroller->get_child()->grab_focus();
            return;
        }
    }
    column_->widget().child_focus(Gtk::DirectionType::TAB_FORWARD);
}

bool WindowNotes::searchFieldHasFocus() const { return focusWithin(search_->field()); }

void WindowNotes::focusSearchField() { search_->focusField(); }

}  // namespace tovra

// FolderSearchViewWidgets.hpp - the widgets of a folder search view; private to its sources.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "noteslist/FolderSearchView.hpp"

namespace tovra {

/// A new list item holding a result row (not owned: the search keeps its rows while they are
/// listed, and the list is rebuilt whenever they change).
GObject* newSearchItem(const FolderSearch::Item* item);
/// The row of an item; `consume` drops the reference the caller was given.
const FolderSearch::Item* searchItemOf(gpointer object, bool consume);

struct FolderSearchView::Cell {
    Gtk::TreeExpander* expander = nullptr;
    Gtk::Image* icon = nullptr;
    Gtk::Label* text = nullptr;
    Gtk::Label* count = nullptr;
    std::optional<std::size_t> row;
};

struct FolderSearchView::Widgets {
    ~Widgets() {
        if (tree) g_object_unref(tree);
    }

    std::unique_ptr<Gtk::Box> fieldBox;
    Gtk::SearchEntry* entry = nullptr;
    Gtk::MenuButton* options = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> actions;

    std::unique_ptr<Gtk::ScrolledWindow> scroll;
    Gtk::ListView* view = nullptr;
    GtkTreeListModel* tree = nullptr;
    Glib::RefPtr<Gtk::SingleSelection> selection;
};

}  // namespace tovra

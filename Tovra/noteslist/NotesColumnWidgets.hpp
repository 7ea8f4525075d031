// NotesColumnWidgets.hpp - the widgets of a notes column; private to the column's sources.
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "noteslist/NotesColumn.hpp"
#include "noteslist/RowModel.hpp"
#include "ui/EmptyStateView.hpp"

namespace tovra {

/// One row's widget, a NoteRowView showing a header or a note, and what it shows.
struct NotesColumn::Cell {
    GtkWidget* view = nullptr;
    /// The model's item while bound: it carries the row's number, also after rows before it
    /// were added or removed.
    GObject* item = nullptr;
    std::size_t row() const { return RowModel::rowOf(item); }
    std::string accessibleLabel;
    /// Asked for when the pointer rests on the row: setting a tooltip on every bind asks the
    /// display server where the pointer is.
    std::string toolTip;
};

struct NotesColumn::Widgets {
    std::unique_ptr<Gtk::Overlay> root;
    Gtk::ScrolledWindow* scroll = nullptr;
    Gtk::ListView* view = nullptr;
    RowModel rows;
    Glib::RefPtr<Gtk::SingleSelection> selection;
    std::unique_ptr<EmptyStateView> empty;
    // The cells bound to rows, a couple of hundred at most.
    std::vector<Cell*> bound;
    /// The top of each row and the bottom of the last, from the rows' fixed heights: which rows
    /// are in view without asking the view. The view keeps some hundred rows bound around the
    /// visible ones, and only rows near the view read their previews.
    std::vector<double> tops;
    Glib::RefPtr<Gio::SimpleActionGroup> actions;
    Gtk::PopoverMenu* menu = nullptr;
    /// The rename dialog and an error alert, while shown.
    std::unique_ptr<Gtk::MessageDialog> dialog;
    std::unique_ptr<Gtk::MessageDialog> alert;
    /// A key press is being handled: selection changes now come from the keyboard.
    bool keyDown = false;
};

}  // namespace tovra

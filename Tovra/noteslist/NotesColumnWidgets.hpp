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

namespace tovra {

/// The widgets of one row: a header label, or the note's texts over a hairline.
struct NotesColumn::Cell {
    Gtk::Box* root = nullptr;
    Gtk::Label* header = nullptr;
    Gtk::Box* note = nullptr;
    Gtk::Label* title = nullptr;
    Gtk::Label* date = nullptr;
    Gtk::Label* body = nullptr;
    Gtk::Box* folderLine = nullptr;
    Gtk::Label* folder = nullptr;
    Gtk::Separator* separator = nullptr;
    std::optional<std::size_t> row;
    /// What the widgets show now, so that a bind changes only what differs: every change of
    /// text, class or visibility makes GTK measure or restyle the row again.
    enum class Kind { none, header, note, noteInFolder } kind = Kind::none;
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
    // The empty-state panel.
    Gtk::Box* empty = nullptr;
    Gtk::Image* emptyIcon = nullptr;
    Gtk::Spinner* spinner = nullptr;
    Gtk::Label* emptyTitle = nullptr;
    Gtk::Button* openFolder = nullptr;
    // The cells on screen, by row.
    std::map<std::size_t, Cell*> bound;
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

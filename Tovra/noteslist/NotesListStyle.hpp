// NotesListStyle.hpp - the style sheet of the notes column and the search results: row heights,
// fonts and the empty-state panel.
#pragma once

#include <string>

namespace Gtk {
class Widget;
}

namespace tovra {

/// What a screen reader says for `widget`.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);

/// Adds the style sheet to the default display, once.
void installNotesListStyle();

}  // namespace tovra

// NotesListStyle.hpp - the style sheet of the notes column and the search results: row heights
// and fonts.
#pragma once

#include <cstddef>
#include <string>

#include "ui/AccessibleLabel.hpp"

typedef struct _PangoAttrList PangoAttrList;
typedef struct _PangoAttribute PangoAttribute;

namespace Gtk {
class Label;
class Widget;
}

namespace tovra {

/// A row shows at most this many bytes of a text: more would never fit a column's line.
inline constexpr std::size_t kRowTextMaxBytes = 400;

/// A one-line label of a list row, aligned left, taking the row's width, cut with "…" at its end
/// (or in its middle).
Gtk::Label* rowLabel(bool cutInMiddle = false);
/// Adds `attribute` over bytes [start, end) of a label's text; the list takes it.
void addTextAttribute(PangoAttrList* list, PangoAttribute* attribute, std::size_t start, std::size_t end);

/// Adds the style sheet to the default display, once.
void installNotesListStyle();

}  // namespace tovra

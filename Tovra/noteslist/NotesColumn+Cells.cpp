// NotesColumn+Cells.cpp - the header and note cells, the hairlines between notes, and the keys
// and clicks of the list.
#include "noteslist/NotesColumn.hpp"

#include "noteslist/NoteRowView.hpp"
#include "noteslist/NotesColumnWidgets.hpp"
#include "noteslist/NotesListStyle.hpp"

namespace tovra {

namespace {

// Connects the shown list's rows with their widgets, and turns keys and clicks into calls on that
// list. Setup hangs a Cell on each new row widget under this key, so later steps can get from a
// bare GtkWidget back to its cell. Bind gives the cell a model item and enters it in
// widgets_->bound, then fill and separate draw it; unbind undoes the first two. Code that redraws
// rows or looks for one on screen walks the bound vector, so it must hold bound cells only.
constexpr const char* kNotesCellKey = "tovra-notes-cell";

}  // namespace

NotesColumn::Cell* NotesColumn::cellOf(GtkWidget* view) {
    return view ? static_cast<Cell*>(g_object_get_data(G_OBJECT(view), kNotesCellKey)) : nullptr;
}

void NotesColumn::setupCell(Gtk::ListItem& item) {
    auto* cell = new Cell();
    cell->view = NoteRowView::create();
    // The widget owns its cell: GObject runs this deleter when the widget is finalized, so
    // pointers kept elsewhere are borrowed.
    g_object_set_data_full(G_OBJECT(cell->view), kNotesCellKey, cell, [](gpointer p) { delete static_cast<Cell*>(p); });
    gtk_widget_set_has_tooltip(cell->view, TRUE);
    g_signal_connect(cell->view, "query-tooltip",
                     G_CALLBACK(+[](GtkWidget* view, int, int, gboolean, GtkTooltip* tooltip, gpointer) -> gboolean {
                         const auto* cell = cellOf(view);
                         // Returning FALSE shows no tooltip, which is the case for headers, whose
                         // text fill() clears.
                         if (!cell || cell->toolTip.empty()) return FALSE;
                         gtk_tooltip_set_text(tooltip, cell->toolTip.c_str());
                         return TRUE;
                     }),
                     nullptr);
    gtk_list_item_set_child(item.gobj(), cell->view);
}

void NotesColumn::installClicks() {
    // One gesture for all rows, after the row under the pointer took the click and selected
    // itself: a click opens the note it lands on, with Ctrl in a new window; the right button
    // opens the note menu.
    auto click = Gtk::GestureClick::create();
    // Button 0 listens to all buttons; each handler below then filters by the button that was
    // pressed.
    click->set_button(0);
    const auto rowAt = [this](double x, double y) -> std::optional<std::size_t> {
        auto* view = GTK_WIDGET(widgets_->view->gobj());
        // The pick returns the deepest widget under the pointer, so the walk goes up through the
        // parents until it meets a row or the view itself.
        for (auto* w = gtk_widget_pick(view, x, y, GTK_PICK_DEFAULT); w && w != view; w = gtk_widget_get_parent(w))
            if (NoteRowView::is(w)) {
                const auto* cell = cellOf(w);
                if (cell && cell->item) return cell->row();
                return std::nullopt;
            }
        return std::nullopt;
    };
    // The handler holds a raw pointer to the gesture, because a RefPtr inside its own signal would
    // keep the gesture alive for good.
    click->signal_pressed().connect([this, rowAt, click = click.get()](int, double x, double y) {
        if (click->get_current_button() != GDK_BUTTON_SECONDARY) return;
        if (const auto row = rowAt(x, y)) openMenu(*row);
    });
    click->signal_released().connect([this, rowAt, click = click.get()](int, double x, double y) {
        if (click->get_current_button() != GDK_BUTTON_PRIMARY || !list_) return;
        const bool ctrl = (click->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                          Gdk::ModifierType::CONTROL_MASK;
        // A click that lands on no bound row is passed on too, as an empty optional.
        list_->clicked(rowAt(x, y), ctrl);
    });
    widgets_->view->add_controller(click);
}

void NotesColumn::bindCell(Gtk::ListItem& item) {
    auto* cell = cellOf(gtk_list_item_get_child(item.gobj()));
    if (!cell) return;
    // The item is borrowed and must be set before row() is called, since the row number is read
    // from it.
    cell->item = G_OBJECT(gtk_list_item_get_item(item.gobj()));
    const auto row = cell->row();
    widgets_->bound.push_back(cell);
    const bool header = !list_->note(static_cast<std::ptrdiff_t>(row));
    item.set_selectable(!header);
    item.set_activatable(!header);
    fill(*cell, row);
}

void NotesColumn::unbindCell(Gtk::ListItem& item) {
    auto* cell = cellOf(gtk_list_item_get_child(item.gobj()));
    if (!cell) return;
    // The cell leaves the vector before its item is cleared, because those who walk the vector
    // call row() on each entry.
    std::erase(widgets_->bound, cell);
    cell->item = nullptr;
}

void NotesColumn::fill(Cell& cell, std::size_t row) {
    const auto& rows = list_->rows();
    if (row >= rows.size()) return;
    std::string accessibleLabel;
    if (!rows[row].note) {
        NoteRowView::showHeader(cell.view, rows[row].header, list_->rowHeight(row));
        cell.toolTip.clear();
        accessibleLabel = rows[row].header;
    } else {
        // Only rows in view or within a page of it ask for their text to be read; others bound
        // further out are filled without that.
        const auto [first, end] = readRange();
        auto texts = list_->cellAt(row, row >= first && row < end);
        NoteRowView::showNote(cell.view,
                              {std::move(texts.title), std::move(texts.date), std::move(texts.body),
                               std::move(texts.folder)},
                              list_->rowHeight(row));
        cell.toolTip = std::move(texts.toolTip);
        accessibleLabel = std::move(texts.accessibilityLabel);
    }
    // Cells are reused while scrolling, so GTK is told only when the label really differs from the
    // last one.
    if (accessibleLabel != cell.accessibleLabel) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(cell.view), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       accessibleLabel.c_str(), -1);
        cell.accessibleLabel = std::move(accessibleLabel);
    }
    separate(cell, row);
}

void NotesColumn::separate(Cell& cell, std::size_t row) {
    // A hairline under a note followed by a note, and under a header; never next to the
    // selected row.
    const auto& rows = list_->rows();
    if (row >= rows.size()) return;
    // With nothing selected this is GTK_INVALID_LIST_POSITION, the largest guint, which matches no
    // real row.
    const auto selected = widgets_->selection->get_selected();
    const bool header = rows[row].note == nullptr;
    const bool nextIsNote = row + 1 < rows.size() && rows[row + 1].note != nullptr;
    // With row 4 selected, row 4 loses its own line and row 3 loses the one touching row 4. The
    // last row has no next note, so it gets a line only if it is a header.
    NoteRowView::setSeparator(cell.view, row != selected && row + 1 != selected && (header || nextIsNote));
}

void NotesColumn::updateSeparators() {
    if (!list_) return;
    for (auto* cell : widgets_->bound) separate(*cell, cell->row());
}

void NotesColumn::installKeys() {
    auto keys = Gtk::EventControllerKey::create();
    // The capture phase sees keys before the list view's own handling, which would otherwise take
    // Return.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
            // Masking drops Caps Lock and similar bits, so the exact comparisons below still match
            // while a lock is on.
            const auto mods = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK |
                                       Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK);
            if (keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter) {
                list_->returnPressed();
                return true;
            }
            if (keyval == GDK_KEY_BackSpace && mods == Gdk::ModifierType::CONTROL_MASK) {
                list_->trashPressed();
                return true;
            }
            if (keyval == GDK_KEY_Menu || (keyval == GDK_KEY_F10 && mods == Gdk::ModifierType::SHIFT_MASK)) {
                if (const auto row = selectedRow()) openMenu(*row);
                return true;
            }
            // The view moves the selection while this key is dispatched: that change is the
            // keyboard's.
            widgets_->keyDown = true;
            // The idle call runs once this key's dispatch is over. The column may be gone by then,
            // so the token is checked before widgets_ is touched.
            Glib::signal_idle().connect_once([alive = alive_.watch(), this] {
                if (!alive.expired()) widgets_->keyDown = false;
            }, Glib::PRIORITY_HIGH);
            return false;
        },
        false);
    widgets_->view->add_controller(keys);
}

}  // namespace tovra

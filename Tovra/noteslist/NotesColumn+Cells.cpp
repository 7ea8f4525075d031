// NotesColumn+Cells.cpp - the header and note cells, the hairlines between notes, and the keys
// and clicks of the list.
#include "noteslist/NotesColumn.hpp"

#include "noteslist/NotesColumnWidgets.hpp"
#include "noteslist/NotesListStyle.hpp"

namespace tovra {

namespace {

constexpr const char* kCellKey = "tovra-notes-cell";

Gtk::Label* label(const char* cssClass = nullptr) {
    auto* l = Gtk::make_managed<Gtk::Label>();
    l->set_xalign(0);
    l->set_single_line_mode(true);
    if (cssClass) l->add_css_class(cssClass);
    return l;
}

// GTK lays a label out again even for the text it shows.
void setText(Gtk::Label& label, const std::string& text) {
    if (text != gtk_label_get_text(label.gobj())) label.set_text(text);
}

void setClass(Gtk::Widget& widget, const char* cssClass, bool on) {
    if (on)
        widget.add_css_class(cssClass);
    else
        widget.remove_css_class(cssClass);
}

}  // namespace

void NotesColumn::setupCell(Gtk::ListItem& item) {
    auto* cell = new Cell();
    g_object_set_data_full(G_OBJECT(item.gobj()), kCellKey, cell, [](gpointer p) { delete static_cast<Cell*>(p); });

    cell->root = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    cell->header = label("notes-header-title");
    cell->header->set_valign(Gtk::Align::END);
    cell->header->set_vexpand(true);
    cell->header->set_margin_bottom(12);
    cell->header->set_margin_start(4);

    // Title; then the date with the text; then the folder under an icon (notes in subfolders).
    cell->note = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    cell->note->set_vexpand(true);
    cell->note->set_margin_top(8);
    cell->note->set_margin_start(19);
    cell->note->set_margin_end(4);
    cell->title = label("notes-note-title");
    cell->title->set_ellipsize(Pango::EllipsizeMode::END);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    cell->date = label("notes-note-small");
    cell->body = label("notes-note-small");
    cell->body->add_css_class("notes-dim");
    cell->body->set_ellipsize(Pango::EllipsizeMode::END);
    cell->body->set_hexpand(true);
    line->append(*cell->date);
    line->append(*cell->body);
    cell->folderLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("folder-symbolic");
    icon->set_pixel_size(10);
    icon->add_css_class("notes-dim");
    cell->folder = label("notes-note-small");
    cell->folder->add_css_class("notes-dim");
    cell->folder->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    cell->folderLine->append(*icon);
    cell->folderLine->append(*cell->folder);
    cell->note->append(*cell->title);
    cell->note->append(*line);
    cell->note->append(*cell->folderLine);

    cell->separator = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    cell->separator->set_valign(Gtk::Align::END);
    cell->root->append(*cell->header);
    cell->root->append(*cell->note);
    cell->root->append(*cell->separator);

    // A click opens the note it lands on, with Ctrl in a new window; the right button opens the
    // note menu. Released, so that the row is selected first.
    auto click = Gtk::GestureClick::create();
    click->set_button(0);
    click->signal_pressed().connect([this, cell, click = click.get()](int, double, double) {
        if (click->get_current_button() == GDK_BUTTON_SECONDARY && cell->row) openMenu(*cell->row);
    });
    click->signal_released().connect([this, cell, click = click.get()](int, double, double) {
        if (click->get_current_button() != GDK_BUTTON_PRIMARY || !list_) return;
        const bool ctrl = (click->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                          Gdk::ModifierType::CONTROL_MASK;
        list_->clicked(cell->row, ctrl);
    });
    cell->root->add_controller(click);
    cell->root->set_has_tooltip(true);
    cell->root->signal_query_tooltip().connect(
        [cell](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
            if (cell->toolTip.empty()) return false;
            tooltip->set_text(cell->toolTip);
            return true;
        },
        false);
    item.set_child(*cell->root);
}

void NotesColumn::bindCell(Gtk::ListItem& item) {
    auto* cell = static_cast<Cell*>(g_object_get_data(G_OBJECT(item.gobj()), kCellKey));
    if (!cell) return;
    const auto row = RowModel::rowOf(G_OBJECT(gtk_list_item_get_item(item.gobj())));
    cell->row = row;
    widgets_->bound[row] = cell;
    const bool header = !list_->note(static_cast<std::ptrdiff_t>(row));
    item.set_selectable(!header);
    item.set_activatable(!header);
    fill(*cell, row);
}

void NotesColumn::unbindCell(Gtk::ListItem& item) {
    auto* cell = static_cast<Cell*>(g_object_get_data(G_OBJECT(item.gobj()), kCellKey));
    if (!cell || !cell->row) return;
    if (const auto found = widgets_->bound.find(*cell->row); found != widgets_->bound.end() && found->second == cell)
        widgets_->bound.erase(found);
    cell->row.reset();
}

void NotesColumn::fill(Cell& cell, std::size_t row) {
    const auto& rows = list_->rows();
    if (row >= rows.size()) return;
    const bool header = rows[row].note == nullptr;
    std::string accessibleLabel;
    Cell::Kind kind = Cell::Kind::header;
    if (header) {
        setText(*cell.header, rows[row].header);
        cell.toolTip.clear();
        accessibleLabel = rows[row].header;
    } else {
        const auto [first, end] = readRange();
        auto texts = list_->cellAt(row, row >= first && row < end);
        kind = texts.folder.empty() ? Cell::Kind::note : Cell::Kind::noteInFolder;
        setText(*cell.title, texts.title);
        setText(*cell.date, texts.date);
        cell.date->set_visible(!texts.date.empty());
        setText(*cell.body, texts.body);
        setText(*cell.folder, texts.folder);
        cell.toolTip = std::move(texts.toolTip);
        accessibleLabel = std::move(texts.accessibilityLabel);
    }
    if (kind != cell.kind) {
        cell.header->set_visible(header);
        cell.note->set_visible(!header);
        cell.folderLine->set_visible(kind == Cell::Kind::noteInFolder);
        setClass(*cell.root, "notes-header", header);
        setClass(*cell.root, "notes-note", !header);
        setClass(*cell.root, "in-folder", kind == Cell::Kind::noteInFolder);
        cell.separator->set_margin_start(header ? 0 : 19);
        cell.kind = kind;
    }
    if (accessibleLabel != cell.accessibleLabel) {
        setAccessibleLabel(*cell.root, accessibleLabel);
        cell.accessibleLabel = std::move(accessibleLabel);
    }
    separate(cell, row);
}

void NotesColumn::separate(Cell& cell, std::size_t row) {
    // A hairline under a note followed by a note, and under a header; never next to the
    // selected row.
    const auto& rows = list_->rows();
    if (row >= rows.size()) return;
    const auto selected = widgets_->selection->get_selected();
    const bool header = rows[row].note == nullptr;
    const bool nextIsNote = row + 1 < rows.size() && rows[row + 1].note != nullptr;
    const bool shown = row != selected && row + 1 != selected && (header || nextIsNote);
    cell.separator->set_opacity(shown ? 1 : 0);
}

void NotesColumn::updateSeparators() {
    if (!list_) return;
    for (const auto& [row, cell] : widgets_->bound) separate(*cell, row);
}

void NotesColumn::installKeys() {
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType state) {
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
            Glib::signal_idle().connect_once([alive = std::weak_ptr<char>(alive_), this] {
                if (!alive.expired()) widgets_->keyDown = false;
            }, Glib::PRIORITY_HIGH);
            return false;
        },
        false);
    widgets_->view->add_controller(keys);
}

}  // namespace tovra

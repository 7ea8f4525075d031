// DocumentTaskUI.cpp - the shared builders of the document-tool windows.
#include "doctools/DocumentTaskUI.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <array>
#include <utility>

#include "ui/StyleSheet.hpp"

namespace tovra::DocumentTaskUI {

namespace {

// Builds the GTK widgets of a results window: a column view whose rows are bare positions, and the
// boxes, labels and scroller around it. A caller hands `table` its columns, places the view with
// `scrolled` and `layout`, and calls `reload` with a row count when its data changes. Binding a
// row passes its position to each column's cell function, which returns the widget to show, for
// instance one made by `cell`. Widgets are made with `Gtk::make_managed`, so the container they
// are put into governs their lifetime.
constexpr int kSymbolWidth = 18;

struct SymbolIcon {
    std::string_view symbol;
    std::string_view icon;
};

// Searched from the top by `iconName`. A symbol missing here yields an empty name, which `cell`
// turns into a blank image of the usual width.
constexpr std::array kSymbolIcons = {
    SymbolIcon{"exclamationmark.triangle", "dialog-warning-symbolic"},
    SymbolIcon{"checkmark.circle", "emblem-ok-symbolic"},
    SymbolIcon{"doc.text", "text-x-generic-symbolic"},
    SymbolIcon{"paperclip", "mail-attachment-symbolic"},
};

// Row widgets are recycled, so a row's shading follows the position bound, not the widget.
void installStyle() {
    // The tint is taken from the current text colour, so it darkens a light theme and lightens a
    // dark one. The class sits on the view's own `cell` node, which is why the bind handler marks
    // the content's parent and not the content.
    addStyleSheet(std::string("columnview > listview > row > cell.") + kAlternateClass +
                  " { background-color: alpha(currentColor, 0.05); }");
}

Gtk::Label* label(const std::string& text, Pango::EllipsizeMode mode) {
    auto* made = Gtk::make_managed<Gtk::Label>(text);
    made->set_xalign(0);
    // Ellipsizing lets the label shrink below the width of its text, so a long text does not force
    // its column wider.
    made->set_ellipsize(mode);
    made->set_single_line_mode(true);
    made->set_tooltip_text(text);
    // Gives way before the other views of its row.
    made->set_hexpand(true);
    return made;
}

}  // namespace

void Table::reload(unsigned count) const {
    // Cleared before the splice so that the model has no old row to follow while the items are
    // exchanged.
    selection->set_selected(GTK_INVALID_LIST_POSITION);
    std::vector<Glib::ustring> items;
    items.reserve(count);
    // The strings only give the list its length: a count of 3 stores "0", "1" and "2", but the
    // cells are asked by list position, not by this text.
    for (unsigned i = 0; i < count; ++i) items.emplace_back(std::to_string(i));
    // One splice replaces the whole list. The items are new even when the count is unchanged, so
    // visible rows bind again and their cells read the current data. A count of 0 empties the
    // table.
    rows->splice(0, rows->get_n_items(), items);
    selection->set_selected(GTK_INVALID_LIST_POSITION);
}

std::optional<unsigned> Table::selected() const {
    const auto position = selection->get_selected();
    // A returned position is always below the current row count, so after `reload(3)` it is 0, 1
    // or 2.
    if (position == GTK_INVALID_LIST_POSITION || position >= rows->get_n_items()) return std::nullopt;
    return position;
}

Table table(std::vector<Column> columns, int rowHeight) {
    installStyle();
    Table made;
    made.rows = Gtk::StringList::create({});
    made.selection = Gtk::SingleSelection::create(made.rows);
    // Must be off before the selection is cleared below, as an autoselecting model picks a row by
    // itself as soon as it has one.
    made.selection->set_autoselect(false);
    made.selection->set_can_unselect(true);
    made.selection->set_selected(GTK_INVALID_LIST_POSITION);
    made.view = Gtk::make_managed<Gtk::ColumnView>(made.selection);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        auto& column = columns[i];
        const int minimum = column.identifier == "include" ? 54 : 100;
        auto factory = Gtk::SignalListItemFactory::create();
        // The handler runs long after `table` has returned, so it holds its values itself and no
        // reference into `columns`. The cell function is moved out here; only the column's other
        // fields may be used after this.
        factory->signal_bind().connect([cell = std::move(column.cell), minimum, rowHeight](
                                           const Glib::RefPtr<Gtk::ListItem>& item) {
            const unsigned position = item->get_position();
            Gtk::Widget* content = cell ? cell(position) : nullptr;
            // A missing cell function or a null result becomes an empty box, so the row keeps its
            // height and shading.
            if (!content) content = Gtk::make_managed<Gtk::Box>();
            // Replaces any size request the cell function made; this is what gives the rows their
            // height.
            content->set_size_request(minimum, rowHeight);
            content->set_valign(Gtk::Align::FILL);
            item->set_child(*content);
            // The parent exists only once the content is set as the item's child, so the shading
            // has to come after that.
            if (auto* holder = content->get_parent()) {
                // Positions 1, 3, 5 get the class. The other branch must remove it, since the
                // holder may have shown an odd row before.
                if (position % 2)
                    holder->add_css_class(kAlternateClass);
                else
                    holder->remove_css_class(kAlternateClass);
            }
        });
        // Drops the content when the row goes out of use. Cells are therefore never updated in
        // place; the next bind makes a new one.
        factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) { item->unset_child(); });
        auto viewColumn = Gtk::ColumnViewColumn::create(column.title, factory);
        viewColumn->set_fixed_width(std::max(column.width, minimum));
        // A column dragged narrower stops at its minimum.
        viewColumn->property_fixed_width().signal_changed().connect([held = viewColumn.get(), minimum] {
            // Setting the width raises the signal again, but ends there: with a minimum of 100, a
            // drag to 70 sets 100, and 100 is no longer below the minimum. Negative means no fixed
            // width and is left alone.
            if (held->get_fixed_width() >= 0 && held->get_fixed_width() < minimum) held->set_fixed_width(minimum);
        });
        viewColumn->set_resizable(true);
        viewColumn->set_expand(i + 1 == columns.size());
        made.view->append_column(viewColumn);
    }
    return made;
}

Gtk::Box* layout(const std::vector<Gtk::Widget*>& views, Gtk::Window& window) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    column->set_margin(20);
    for (auto* view : views) {
        view->set_halign(Gtk::Align::FILL);
        column->append(*view);
    }
    // Replaces whatever content the window had.
    window.set_child(*column);
    return column;
}

Gtk::ScrolledWindow* scrolled(Gtk::Widget& table, int height, bool grows) {
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Without horizontal scrolling the scroller asks for the full minimum width of its table, so
    // the columns are not cut off at the side.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_has_frame(true);
    scroller->set_child(table);
    scroller->set_size_request(-1, height);
    scroller->set_vexpand(grows);
    return scroller;
}

Gtk::Box* row(const std::vector<Gtk::Widget*>& widgets) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    for (auto* widget : widgets) box->append(*widget);
    return box;
}

Gtk::Widget* cell(const std::string& text, const std::string& detail, const std::optional<std::string>& symbol,
                  Pango::EllipsizeMode truncation, double detailSize) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_margin_top(3);
    row->set_margin_bottom(3);
    row->set_margin_start(8);
    row->set_margin_end(8);
    if (symbol) {
        auto* image = Gtk::make_managed<Gtk::Image>();
        const auto icon = iconName(*symbol);
        if (!icon.empty()) image->set_from_icon_name(std::string(icon));
        image->set_size_request(kSymbolWidth, -1);
        image->add_css_class("dim-label");
        image->set_valign(Gtk::Align::CENTER);
        row->append(*image);
    }
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    lines->set_valign(Gtk::Align::CENTER);
    lines->set_hexpand(true);
    lines->append(*label(text, truncation));
    if (!detail.empty()) {
        auto* below = label(detail, Pango::EllipsizeMode::MIDDLE);
        below->add_css_class("dim-label");
        auto attributes = Pango::AttrList();
        // Pango counts font sizes in 1024ths of a point: 9.5 points become 9728.
        auto size = Pango::Attribute::create_attr_size(int(detailSize * PANGO_SCALE));
        attributes.insert(size);
        below->set_attributes(attributes);
        lines->append(*below);
    }
    row->append(*lines);
    // Both lines may be cut to fit the row; the tooltip shows them whole.
    row->set_tooltip_text(detail.empty() ? text : text + "\n" + detail);
    return row;
}

std::string_view iconName(std::string_view symbol) {
    for (const auto& entry : kSymbolIcons)
        if (entry.symbol == symbol) return entry.icon;
    return {};
}

double systemFontSize() {
    auto settings = Gtk::Settings::get_default();
    // There are no settings without a display; 11 points stand in, as they do below for a font
    // name that carries no size.
    if (!settings) return 11;
    const auto description = Pango::FontDescription(settings->property_gtk_font_name().get_value());
    const int size = description.get_size();
    // "Sans 10" gives a size of 10240, which comes back as 10.
    return size > 0 ? double(size) / PANGO_SCALE : 11;
}

// Unlike the label inside `cell`, this one neither expands nor sets a tooltip, so a caller that
// wants the whole text readable must add one.
Gtk::Label* textLabel(const std::string& text, bool secondary) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    label->set_single_line_mode(true);
    if (secondary) label->add_css_class("dim-label");
    return label;
}

Gtk::Widget* spacer() {
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    return space;
}

}  // namespace tovra::DocumentTaskUI

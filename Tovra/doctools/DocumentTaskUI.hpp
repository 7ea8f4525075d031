// DocumentTaskUI.hpp - the one look of the document-tool windows: a results table with tall,
// alternating rows, a single column of controls with wide margins, and table cells of a symbol,
// a main line and a smaller detail line. The builders keep no state: every call returns new
// widgets that the caller owns.
#pragma once

#include <pangomm/layout.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glibmm/refptr.h>

namespace Gtk {
class Box;
class Label;
class ColumnView;
class ScrolledWindow;
class SingleSelection;
class StringList;
class Widget;
class Window;
}  // namespace Gtk

namespace tovra::DocumentTaskUI {

/// Row height of the results tables.
inline constexpr int kRowHeight = 42;
/// The CSS class of every other row (odd positions).
inline constexpr const char* kAlternateClass = "tovra-alternate-row";

struct Column {
    std::string identifier;
    /// Already in the interface language.
    std::string title;
    int width = 100;
    /// The cell of the row at `position`, made anew whenever a row widget shows that row.
    std::function<Gtk::Widget*(unsigned position)> cell;
};

/// A results table: its rows are positions 0 … n-1 that the caller's cells read.
struct Table {
    Gtk::ColumnView* view = nullptr;  // managed; goes into the caller's scrolled window
    Glib::RefPtr<Gtk::StringList> rows;
    Glib::RefPtr<Gtk::SingleSelection> selection;

    /// Shows `count` rows, all made afresh; the selection is dropped.
    void reload(unsigned count) const;
    /// The selected row, if any.
    std::optional<unsigned> selected() const;
};

/// A table of `columns` in display order: each column as wide as given and resizable down to
/// 54 pixels ("include") or 100 (any other), only the last one taking up spare width; one
/// row at a time selectable, none at first; rows `rowHeight` high, alternating.
Table table(std::vector<Column> columns, int rowHeight = kRowHeight);

/// Puts `views`, top to bottom, into `window` as its content: a column 20 pixels from each
/// edge, 12 apart, every view as wide as the column. Returns that column.
Gtk::Box* layout(const std::vector<Gtk::Widget*>& views, Gtk::Window& window);

/// `table` in a framed window that scrolls it up and down only, at least `height` pixels high;
/// with `grows` it also takes the column's spare height.
Gtk::ScrolledWindow* scrolled(Gtk::Widget& table, int height, bool grows);

/// A row of `widgets`, left to right, 8 pixels apart.
Gtk::Box* row(const std::vector<Gtk::Widget*>& widgets);

/// A cell: the symbol (none: no symbol column), `text` on the main line truncated as
/// `truncation` says, and below it, unless empty, `detail` at `detailSize` points. A symbol
/// without an icon keeps its 18-pixel column empty, so the rows line up. Its tooltip holds both
/// lines whole.
Gtk::Widget* cell(const std::string& text, const std::string& detail, const std::optional<std::string>& symbol,
                  Pango::EllipsizeMode truncation, double detailSize);

/// The icon name for a symbol name; empty for a name the table does not know.
std::string_view iconName(std::string_view symbol);

/// The point size of the interface font.
double systemFontSize();

/// A one-line label, cut in the middle; `secondary` dims it.
Gtk::Label* textLabel(const std::string& text, bool secondary);
/// An empty box taking its row's spare width.
Gtk::Widget* spacer();

}  // namespace tovra::DocumentTaskUI

// SidebarCells.hpp - the rows of the sidebar's folder tree and outline: a disclosure, a symbol
// and a name, filled from the row's item on every bind.
#pragma once

#include <glibmm/refptr.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ui/AccessibleLabel.hpp"

namespace Gio {
class MenuModel;
}

namespace Gtk {
class ListItem;
class ListItemFactory;
class TreeListRow;
class Widget;
}  // namespace Gtk

namespace tovra {

struct CellHooks {
    /// The user opened or closed a row with its disclosure or the keyboard.
    std::function<void(const Glib::RefPtr<Gtk::TreeListRow>&)> expandedChanged;
    /// A row was clicked (not on its disclosure); `command` when Ctrl was held.
    std::function<void(std::size_t row, bool command)> clicked;
    /// The file a drag from the row carries; none: not draggable.
    std::function<std::optional<std::filesystem::path>(std::size_t row)> dragged;
    /// A cell's content now shows a row (`bound`) or no longer does.
    std::function<void(Gtk::ListItem& item, Gtk::Widget& content, bool bound)> bound;
    /// The tag index was cut at its file limit.
    std::function<bool()> tagsPartial;
};

/// Cells of the folder tree: the root folder's and the Tags group's headers, folders and files,
/// tags with their note counts, and the notes under a tag.
Glib::RefPtr<Gtk::ListItemFactory> makeTreeCells(CellHooks hooks);
/// Cells of the outline: one heading each, wrapping to two lines.
Glib::RefPtr<Gtk::ListItemFactory> makeHeadingCells(CellHooks hooks);

/// One click gesture and (with `hooks.dragged`) one drag source on the list `view` for all its
/// rows, which find the row under the pointer: a cell's content, never its disclosure.
void routeRowInput(Gtk::Widget& view, CellHooks hooks);

/// Opens `menu` as a popover of `view` pointing at `x`, `y`; it goes once it closes.
void popUpMenu(Gtk::Widget& view, const Glib::RefPtr<Gio::MenuModel>& menu, double x, double y);

/// Return or keypad Enter on `view` calls `activate` with whether Ctrl was held.
void onReturn(Gtk::Widget& view, std::function<void(bool command)> activate);


/// The name a file's row shows: Markdown files without their extension.
std::string shownFileName(const std::filesystem::path& path, bool isDirectory);
/// Sets the tooltip of a bound tree cell's content (see FileTree::rowWidget()).
void setRowTooltip(Gtk::Widget& content, const std::string& text);
/// The Tags header's tooltip: why some notes' tags are missing, when they are.
std::string tagsHeaderTooltip(bool partial);

}  // namespace tovra

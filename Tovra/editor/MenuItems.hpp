// MenuItems.hpp - reading and retitling the items of the application's menu model: the editor
// commands it names, the items the toolbar's menus copy, and titles that follow the window.
#pragma once

#include <glibmm/refptr.h>

#include <string>
#include <vector>

namespace Gio {
class Menu;
class MenuModel;
}  // namespace Gio

namespace tovra::MenuItems {

/// `text` as a menu label that shows it unchanged: GTK reads "_" as a mnemonic mark.
std::string plainLabel(const std::string& text);

/// The editor command ids the menus name ("win.cmd-<id>"), each once, in menu order.
std::vector<std::string> commandIds(const Glib::RefPtr<Gio::MenuModel>& menu);

/// Sets the label of every item whose action is `action` ("win.cmd-link") to `title`, in
/// sections and submenus too. GTK reads a label only when an item is added, so a changed item
/// is put back in its place. Returns whether any label changed.
bool retitle(const Glib::RefPtr<Gio::MenuModel>& menu, const std::string& action, const std::string& title);

/// A menu of copies of the items for the editor commands `ids`, in that order ("-" starts a
/// new section; an id the menus do not name is left out).
Glib::RefPtr<Gio::Menu> copies(const Glib::RefPtr<Gio::MenuModel>& menu, const std::vector<std::string>& ids);

/// A copy of the submenu of the item identified (in English) as `identifier`; an empty menu
/// when there is none.
Glib::RefPtr<Gio::Menu> submenuCopy(const Glib::RefPtr<Gio::MenuModel>& menu, const std::string& identifier);

}  // namespace tovra::MenuItems

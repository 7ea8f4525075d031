// MenuItems.cpp
#include "editor/MenuItems.hpp"

#include <gio/gio.h>

#include <giomm/menu.h>
#include <giomm/menumodel.h>

#include <algorithm>
#include <functional>

#include "editor/CommandRules.hpp"
#include "shell/Localization.hpp"

namespace tovra::MenuItems {

namespace {

// Searches a live GMenuModel, and copies or relabels the items it finds. The searches go through
// walk, which hands the visitor the innermost model and an index into it, and the visitor's answer
// decides whether to go on: commandIds and retitle see the whole tree, while copies and
// submenuCopy stop at the first match. Copied items land in new menus; only retitle changes the
// model it is given.
std::string attribute(GMenuModel* model, int index, const char* name) {
    gchar* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
    std::string out = value;
    g_free(value);
    return out;
}

/// Runs `visit` on every item of `model` and of its sections and submenus; stops when it
/// answers true.
bool walk(GMenuModel* model, const std::function<bool(GMenuModel*, int)>& visit) {
    if (!model) return false;
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (visit(model, i)) return true;
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            // The link comes as a new reference, so it is released before the early return as
            // well.
            GMenuModel* inner = g_menu_model_get_item_link(model, i, link);
            const bool stop = inner && walk(inner, visit);
            if (inner) g_object_unref(inner);
            if (stop) return true;
        }
    }
    return false;
}

// For "win.cmd-link" this gives "link"; an action without the prefix, or no action, gives an empty
// string, which commandIds skips.
std::string commandOf(GMenuModel* model, int index) {
    const auto action = attribute(model, index, G_MENU_ATTRIBUTE_ACTION);
    const std::string prefix = "win." + std::string(kCommandActionPrefix);
    return action.rfind(prefix, 0) == 0 ? action.substr(prefix.size()) : std::string();
}

// Copies one level only: the items are new, but a section or submenu they link to is shared with
// `model`, so a later change inside it shows in both menus. A null model gives an empty menu.
Glib::RefPtr<Gio::Menu> copyOf(GMenuModel* model) {
    auto out = Gio::Menu::create();
    for (int i = 0; model && i < g_menu_model_get_n_items(model); ++i) {
        GMenuItem* item = g_menu_item_new_from_model(model, i);
        g_menu_append_item(out->gobj(), item);
        g_object_unref(item);
    }
    return out;
}

}  // namespace

// "my_note" becomes "my__note", which GTK shows with a single underscore.
std::string plainLabel(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

std::vector<std::string> commandIds(const Glib::RefPtr<Gio::MenuModel>& menu) {
    std::vector<std::string> ids;
    if (!menu) return ids;
    walk(menu->gobj(), [&](GMenuModel* model, int index) {
        auto id = commandOf(model, index);
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(std::move(id));
        return false;
    });
    return ids;
}

bool retitle(const Glib::RefPtr<Gio::MenuModel>& menu, const std::string& action, const std::string& title) {
    if (!menu) return false;
    // Collected first: replacing an item changes the model being walked.
    std::vector<std::pair<GMenu*, int>> stale;
    walk(menu->gobj(), [&](GMenuModel* model, int index) {
        // Only a GMenu can be edited, and an item that already has the title is left alone, so a
        // repeated call changes nothing and returns false.
        if (G_IS_MENU(model) && attribute(model, index, G_MENU_ATTRIBUTE_ACTION) == action &&
            attribute(model, index, G_MENU_ATTRIBUTE_LABEL) != title)
            stale.emplace_back(G_MENU(model), index);
        return false;
    });
    for (const auto& [section, index] : stale) {
        GMenuItem* item = g_menu_item_new_from_model(G_MENU_MODEL(section), index);
        g_menu_item_set_label(item, title.c_str());
        // Removing and inserting at the same index keeps the section's length, so the pairs still
        // waiting stay right: with 1 and 3 stale, 3 names the same item after 1 is replaced.
        g_menu_remove(section, index);
        g_menu_insert_item(section, index, item);
        g_object_unref(item);
    }
    return !stale.empty();
}

Glib::RefPtr<Gio::Menu> copies(const Glib::RefPtr<Gio::MenuModel>& menu, const std::vector<std::string>& ids) {
    auto out = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (const auto& id : ids) {
        if (id == "-") {
            // Empty sections are never appended, so {"bold", "-", "-", "link"} gives two sections
            // when the menus name both ids.
            if (section->get_n_items() > 0) out->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        if (!menu) continue;
        walk(menu->gobj(), [&](GMenuModel* model, int index) {
            if (commandOf(model, index) != id) return false;
            GMenuItem* item = g_menu_item_new_from_model(model, index);
            g_menu_append_item(section->gobj(), item);
            g_object_unref(item);
            return true;
        });
    }
    if (section->get_n_items() > 0) out->append_section(section);
    return out;
}

Glib::RefPtr<Gio::Menu> submenuCopy(const Glib::RefPtr<Gio::MenuModel>& menu, const std::string& identifier) {
    Glib::RefPtr<Gio::Menu> out;
    if (menu)
        walk(menu->gobj(), [&](GMenuModel* model, int index) {
            if (attribute(model, index, Localization::kIdentifierAttribute) != identifier) return false;
            GMenuModel* submenu = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU);
            // An item with the right identifier but no submenu does not end the search.
            if (!submenu) return false;
            out = copyOf(submenu);
            g_object_unref(submenu);
            return true;
        });
    return out ? out : Gio::Menu::create();
}

}  // namespace tovra::MenuItems

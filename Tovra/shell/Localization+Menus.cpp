// Localization+Menus.cpp - menu items made and found by their English identifiers. Apart from
// the titles, so that a program that only needs titles links no GIO.
#include "shell/Localization.hpp"

#include <gio/gio.h>

#include <giomm/init.h>
#include <giomm/menuitem.h>
#include <giomm/menumodel.h>

namespace tovra::Localization {

namespace {

// Finds menu items by an English identifier stored as a string attribute beside the translated
// label. makeItem() writes that attribute; item() turns away a null menu and has find() walk the
// model, going down into section links. The result is a model with an index, so it names a
// position: inserting or removing items in front of it makes it refer to another item.
std::string attribute(GMenuModel* model, int index, const char* name) {
    gchar* value = nullptr;
    // Fails for an absent attribute and for one that is not a string; there is then nothing to
    // free.
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
    std::string out(value);
    g_free(value);
    return out;
}

std::optional<MenuItemRef> find(std::string_view identifier, const Glib::RefPtr<Gio::MenuModel>& menu) {
    GMenuModel* model = menu->gobj();
    const int count = g_menu_model_get_n_items(model);
    for (int i = 0; i < count; ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            const auto inner = Glib::wrap(section);  // takes the reference
            if (auto found = find(identifier, inner)) return found;
            continue;
        }
        MenuItemRef ref{menu, i};
        // Both are tested item by item, so an earlier item with a matching title wins over a later
        // one with a matching identifier.
        if (ref.identifier() == identifier || ref.label() == identifier) return ref;
    }
    return std::nullopt;
}

}  // namespace

Glib::RefPtr<Gio::MenuItem> makeItem(const char* english, std::string_view detailedAction) {
    Gio::init();
    const std::string action(detailedAction);
    GMenuItem* item = g_menu_item_new(title(english).c_str(), action.empty() ? nullptr : action.c_str());
    g_menu_item_set_attribute(item, kIdentifierAttribute, "s", english);
    return Glib::wrap(item);  // takes the reference
}

std::string MenuItemRef::label() const { return model ? attribute(model->gobj(), index, G_MENU_ATTRIBUTE_LABEL) : ""; }

std::string MenuItemRef::identifier() const {
    return model ? attribute(model->gobj(), index, kIdentifierAttribute) : "";
}

Glib::RefPtr<Gio::MenuModel> MenuItemRef::submenu() const {
    if (!model) return {};
    // The link getter returns a new reference, which the wrapper takes over, or null without a
    // submenu.
    return Glib::wrap(g_menu_model_get_item_link(model->gobj(), index, G_MENU_LINK_SUBMENU));
}

std::optional<MenuItemRef> item(std::string_view identifier, const Glib::RefPtr<Gio::MenuModel>& menu) {
    if (!menu) return std::nullopt;
    return find(identifier, menu);
}

}  // namespace tovra::Localization

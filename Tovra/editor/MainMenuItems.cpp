// MainMenuItems.cpp - reading the application's menu bar, a GMenuModel built by the menus.
#include "editor/MainMenuItems.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "shell/Localization.hpp"

namespace tovra {

namespace {

// Takes one snapshot of the menu bar as a tree of MenuEntry values and picks the wanted items out
// of it. entries and entryAt call each other to build the tree: sections are flattened into the
// menu that holds them, submenus are kept as children. topLevel and walk then search that tree
// without touching GIO again. What is picked is copied into the result, so nothing returned
// depends on the snapshot or the model.
std::string attribute(GMenuModel* model, int index, const char* name) {
    char* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
    std::string out = value;
    g_free(value);
    return out;
}

// A target that is not a string reads as empty, just like a missing one, because the lookup is
// given the wanted type.
std::string stringTarget(GMenuModel* model, int index) {
    GVariant* target = g_menu_model_get_item_attribute_value(model, index, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_STRING);
    if (!target) return {};
    std::string out = g_variant_get_string(target, nullptr);
    g_variant_unref(target);
    return out;
}

std::vector<MenuEntry> entries(GMenuModel* model);

MenuEntry entryAt(GMenuModel* model, int index) {
    const std::string title = attribute(model, index, G_MENU_ATTRIBUTE_LABEL);
    std::string identifier = attribute(model, index, Localization::kIdentifierAttribute);
    // An item without the identifier attribute is known by its label, so the lookups by English
    // name further down still find it when the label is that name.
    if (identifier.empty()) identifier = title;
    if (GMenuModel* submenu = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU)) {
        auto entry = MenuEntry::submenu(title, identifier, entries(submenu));
        g_object_unref(submenu);
        return entry;
    }
    return MenuEntry::command(title, identifier, attribute(model, index, G_MENU_ATTRIBUTE_ACTION),
                              stringTarget(model, index));
}

/// The items of a menu, its sections parted by separators.
std::vector<MenuEntry> entries(GMenuModel* model) {
    std::vector<MenuEntry> out;
    for (int i = 0, n = g_menu_model_get_n_items(model); i < n; ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            auto items = entries(section);
            g_object_unref(section);
            if (items.empty()) continue;
            // Only a section that has items and follows something gets a separator: sections [a,
            // b], [] and [c] become a, b, separator, c.
            if (!out.empty()) out.push_back(MenuEntry::separator());
            out.insert(out.end(), items.begin(), items.end());
        } else {
            out.push_back(entryAt(model, i));
        }
    }
    dropDoubleSeparators(out);
    return out;
}

/// Every item depth-first, each before the items of its submenu.
void walk(const std::vector<MenuEntry>& menu, const std::function<void(const MenuEntry&)>& visit) {
    for (const auto& entry : menu) {
        if (entry.isSeparator()) continue;
        visit(entry);
        walk(entry.children, visit);
    }
}

// The result points into `bar`, so it is good only while that tree stands unchanged; null when no
// submenu matches.
const MenuEntry* topLevel(const std::vector<MenuEntry>& bar, const char* identifier) {
    for (const auto& entry : bar)
        if (entry.kind == MenuEntry::Kind::Submenu && entry.identifier == identifier) return &entry;
    return nullptr;
}

}  // namespace

ContextItems mainMenuItems(GMenuModel* bar, bool aiEnabled) {
    ContextItems items;
    if (!bar) return items;
    const auto menu = entries(bar);
    const auto byTarget = [&](const std::string& id) -> std::optional<MenuEntry> {
        std::optional<MenuEntry> found;
        walk(menu, [&](const MenuEntry& e) {
            // walk cannot be stopped by its visitor, so the first match in menu order is kept by
            // testing `found`, here and in the searches below.
            if (!found && e.kind == MenuEntry::Kind::Command && e.target == id) found = e;
        });
        return found;
    };
    for (const char* id : kContextFormatIds) {
        if (std::string_view(id) == "-") {
            items.format.push_back(MenuEntry::separator());
        } else if (auto entry = byTarget(id)) {
            items.format.push_back(std::move(*entry));
        }
    }
    if (const auto* insert = topLevel(menu, "Insert")) items.insert = insert->children;
    walk(menu, [&](const MenuEntry& e) {
        if (!items.copyAsMarkdown && e.action == "win.copyAsMarkdown") items.copyAsMarkdown = e;
    });
    if (const auto* format = topLevel(menu, "Format")) {
        const MenuEntry* table = nullptr;
        walk(format->children, [&](const MenuEntry& e) {
            if (!table && e.kind == MenuEntry::Kind::Submenu && e.identifier == "Table") table = &e;
        });
        if (table) {
            // Each group gets a vector even when nothing matches, so table[1] is the delete group
            // whenever there is a Table submenu; without one there are no groups at all. Within a
            // group the items keep the submenu's order, not that of the ids, and only its direct
            // children are looked at.
            for (const auto& group : kContextTableGroups) {
                items.table.emplace_back();
                for (const auto& e : table->children)
                    if (std::find(group.begin(), group.end(), e.target) != group.end()) items.table.back().push_back(e);
            }
        }
    }
    if (const auto* edit = topLevel(menu, "Edit"); edit && aiEnabled) {
        walk(edit->children, [&](const MenuEntry& e) {
            if (!items.ai && e.kind == MenuEntry::Kind::Submenu && e.identifier == "AI Actions") items.ai = e;
        });
    }
    return items;
}

}  // namespace tovra

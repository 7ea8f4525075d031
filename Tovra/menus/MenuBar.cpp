// MenuBar.cpp - how items are made and hosted, the dynamic sections, and the accelerators.
#include "menus/MenuBar.hpp"

#include <gio/gio.h>

#include <giomm/init.h>
#include <giomm/menu.h>
#include <giomm/menuitem.h>
#include <giomm/themedicon.h>

#include <map>

#include "editor/CommandRules.hpp"
#include "menus/KeyMap.hpp"
#include "menus/MenuBar+Build.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

// Turns chained builder calls into GIO menu sections and keeps handles to the parts that change
// later. Building an item also records its accelerator, and a dynamic section is stored with its
// host menu and index so setRows can refill or relabel it in place. The constructor builds the
// full model first, then a parallel bar of titles over empty menus, which fillTitled links to the
// full menus. Since the link shares the menus, later changes to the model also show under the
// titles.
constexpr std::string_view kEditorCommand = "win.tovraCommand";

// With an empty target the action is parsed as a detailed action, so it may carry its own target.
// Otherwise the target travels as a string variant and needs no quoting; the item takes over the
// floating variant.
Glib::RefPtr<Gio::MenuItem> makeTargeted(const std::string& title, const std::string& identifier,
                                         const std::string& action, const std::string& target) {
    GMenuItem* item = g_menu_item_new(title.c_str(), nullptr);
    if (!action.empty()) {
        if (target.empty())
            g_menu_item_set_detailed_action(item, action.c_str());
        else
            g_menu_item_set_action_and_target_value(item, action.c_str(), g_variant_new_string(target.c_str()));
    }
    if (!identifier.empty())
        g_menu_item_set_attribute(item, Localization::kIdentifierAttribute, "s", identifier.c_str());
    return Glib::wrap(item);  // takes the reference
}

// Prints the target as GVariant text, which adds the quotes and escapes: action "app.openRecent"
// with target "/a" gives "app.openRecent('/a')". Sinking the floating reference first lets the
// later unref free the value.
std::string detailed(const std::string& action, const std::string& target) {
    if (target.empty()) return action;
    GVariant* value = g_variant_ref_sink(g_variant_new_string(target.c_str()));
    gchar* printed = g_variant_print(value, FALSE);
    std::string out = action + "(" + printed + ")";
    g_free(printed);
    g_variant_unref(value);
    return out;
}

}  // namespace

MenuBuilder::MenuBuilder(MenuBar::Impl& bar) : bar_(bar), menu_(Gio::Menu::create()) {}

// Creates the section on first use, so separators in a row or at the end of a menu leave no empty
// section behind.
Glib::RefPtr<Gio::Menu> MenuBuilder::section() {
    if (!section_) {
        section_ = Gio::Menu::create();
        menu_->append_section(section_);
    }
    return section_;
}

MenuBuilder& MenuBuilder::add(const char* english, const char* action, const char* keys, const char* target) {
    return addNamed(Localization::title(english), english, action, keys, target);
}

MenuBuilder& MenuBuilder::addNamed(const std::string& title, const std::string& identifier, const char* action,
                                   const char* keys, const char* target) {
    return append(title, identifier, action, keys, target, false);
}

MenuBuilder& MenuBuilder::addIfPresent(const char* english, const char* action, const char* keys, const char* target) {
    return append(Localization::title(english), english, action, keys, target, true);
}

MenuBuilder& MenuBuilder::append(const std::string& title, const std::string& identifier, const char* action,
                                 const char* keys, const char* target, bool ifPresent) {
    std::string act = action ? action : "";
    std::string tgt = target ? target : "";
    // An editor command becomes its own window action, which the window enables by itself.
    if (act == kEditorCommand && !tgt.empty()) {
        act = "win." + commandAction(tgt);
        // With the target cleared, the item and its accelerator both use the plain action name,
        // such as "win.cmd-strong".
        tgt.clear();
    }
    auto item = makeTargeted(title, identifier, act, tgt);
    if (ifPresent) item->set_attribute_value(MenuBar::kHiddenWhen, Glib::Variant<Glib::ustring>::create(MenuBar::kActionMissing));
    section()->append_item(item);
    // The key map is asked even when keys is null, which it receives as an empty string. An item
    // without an action gets no accelerator, as there would be nothing to activate.
    if (auto accel = KeyMap::accelerator(identifier, keys ? keys : ""); !accel.empty() && !act.empty())
        bar_.accels.push_back({identifier, detailed(act, tgt), std::move(accel)});
    return *this;
}

MenuBuilder& MenuBuilder::sep() {
    section_.reset();
    return *this;
}

MenuBuilder& MenuBuilder::header(const char* english) {
    // Unlike sep(), this appends the section at once, because the label belongs to the section's
    // host item.
    section_ = Gio::Menu::create();
    menu_->append_section(Localization::title(english), section_);
    return *this;
}

// The first sep() forces a fresh section and the last one keeps later items out of it, since
// setRows clears the whole section. The host index is the last position: after two earlier
// sections it is 2.
MenuBuilder& MenuBuilder::dynamic(MenuBar::Dynamic which) {
    sep();
    bar_.dynamic[which] = section();
    bar_.dynamicHosts[which] = {menu_, menu_->get_n_items() - 1};
    return sep();
}

MenuBuilder& MenuBuilder::sub(const char* english, const Glib::RefPtr<Gio::Menu>& submenu) {
    section()->append_item(host(english, submenu));
    return *this;
}

Glib::RefPtr<Gio::MenuItem> MenuBuilder::host(const char* english, const Glib::RefPtr<Gio::Menu>& submenu) {
    auto item = Localization::makeItem(english);
    item->set_submenu(submenu);
    return item;
}

MenuBar::MenuBar(Config config) : impl_(std::make_unique<Impl>()) {
    Gio::init();
    impl_->config = std::move(config);
    impl_->build();
    impl_->titled = Gio::Menu::create();
    GMenuModel* model = G_MENU_MODEL(impl_->model->gobj());
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        // The copy keeps the title's attributes, and setting the submenu replaces its link to the
        // full menu. Position i in titledMenus therefore matches item i of the model, which
        // fillTitled relies on.
        GMenuItem* title = g_menu_item_new_from_model(model, i);
        auto menu = Gio::Menu::create();
        g_menu_item_set_submenu(title, G_MENU_MODEL(menu->gobj()));
        g_menu_append_item(impl_->titled->gobj(), title);
        g_object_unref(title);
        impl_->titledMenus.push_back(std::move(menu));
    }
}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
MenuBar::~MenuBar() = default;

const Glib::RefPtr<Gio::Menu>& MenuBar::model() const { return impl_->model; }

const std::vector<MenuBar::Accel>& MenuBar::accelerators() const { return impl_->accels; }

const Glib::RefPtr<Gio::Menu>& MenuBar::titled() const { return impl_->titled; }

void MenuBar::fillTitled() {
    // The flag is set before the work; a second pass would append the same menus again as further
    // sections.
    if (std::exchange(impl_->titledFilled, true)) return;
    GMenuModel* model = G_MENU_MODEL(impl_->model->gobj());
    for (std::size_t i = 0; i < impl_->titledMenus.size(); ++i) {
        GMenuModel* menu = g_menu_model_get_item_link(model, static_cast<int>(i), G_MENU_LINK_SUBMENU);
        if (!menu) continue;
        g_menu_append_section(impl_->titledMenus[i]->gobj(), nullptr, menu);
        g_object_unref(menu);
    }
}

bool MenuBar::titledFilled() const { return impl_->titledFilled; }

void MenuBar::setAiEnabled(bool enabled) {
    auto& section = impl_->aiSection;
    // The section's item count is the state, so there is no separate flag to keep in step. Without
    // this check, enabling twice would add a second item.
    if (enabled == aiShown()) return;
    // An empty section draws no separator, so hiding the item hides the separator with it.
    if (enabled)
        section->append_item(MenuBuilder::host("AI Actions", impl_->aiMenu));
    else
        section->remove_all();
}

bool MenuBar::aiShown() const { return impl_->aiSection->get_n_items() > 0; }

void MenuBar::setRows(Dynamic which, const std::vector<Row>& rows, const std::string& label) {
    // Throws std::out_of_range if the builder never registered this section.
    const auto& section = impl_->dynamic.at(which);
    // The sources are set again on every change of the active window. Rows made again under an
    // open menu take its highlighted item away, and GTK may then open the menu anew.
    auto& shownRows = impl_->dynamicRows[which];
    if (shownRows == rows && impl_->dynamicLabels[which] == label && section->get_n_items() == int(rows.size()))
        return;
    shownRows = rows;
    if (auto& shown = impl_->dynamicLabels[which]; shown != label) {
        // A section's label is its host item's: the item is made again with the new one.
        const auto& [menu, index] = impl_->dynamicHosts.at(which);
        GMenuItem* item = g_menu_item_new_section(label.empty() ? nullptr : label.c_str(), G_MENU_MODEL(section->gobj()));
        // Removing and inserting at the same index keeps the stored indices of other hosts in this
        // menu valid: item 3 moves to 2, then back to 3.
        g_menu_remove(menu->gobj(), index);
        g_menu_insert_item(menu->gobj(), index, item);
        g_object_unref(item);
        shown = label;
    }
    section->remove_all();
    for (const auto& row : rows) {
        auto item = makeTargeted(row.title, {}, row.action, row.target);
        if (!row.icon.empty()) item->set_icon(Gio::ThemedIcon::create(row.icon));
        section->append_item(item);
    }
}

// Items already in a GMenu cannot be edited, so a copy is changed and put back at the same index.
// Its action and target are kept; the accelerator list is not touched.
void MenuBar::Impl::retitle(const Glib::RefPtr<Gio::Menu>& section, int index, const char* english) {
    GMenuModel* model = G_MENU_MODEL(section->gobj());
    GMenuItem* old = g_menu_item_new_from_model(model, index);
    g_menu_item_set_label(old, Localization::title(english).c_str());
    g_menu_item_set_attribute(old, Localization::kIdentifierAttribute, "s", english);
    g_menu_remove(section->gobj(), index);
    g_menu_insert_item(section->gobj(), index, old);
    g_object_unref(old);
}

void MenuBar::setBacklinksShown(bool shown) {
    if (std::exchange(impl_->backlinksShown, shown) == shown) return;
    impl_->retitle(impl_->backlinks.first, impl_->backlinks.second, shown ? "Hide Backlinks" : "Show Backlinks");
}

std::vector<MenuBar::Row> MenuBar::pinnedRows(const std::vector<std::string>& titles) {
    std::vector<Row> rows;
    // The target is the position as text, so the third folder gets "2" and folders with equal
    // titles stay distinct.
    for (std::size_t i = 0; i < titles.size(); ++i)
        rows.push_back({titles[i], "app.openPinnedFolder", std::to_string(i), "folder"});
    // An action that is never enabled shows the item greyed out.
    if (rows.empty()) rows.push_back({Localization::title("No Pinned Folders"), "app.noPinnedFolders", {}});
    return rows;
}

std::vector<MenuBar::Row> MenuBar::recentRows(const std::vector<std::filesystem::path>& paths) {
    std::vector<Row> rows;
    for (const auto& path : paths) {
        // Paths that are not valid UTF-8 cannot travel as a string target.
        const auto text = path.string();
        if (!isValidUtf8(text)) continue;
        rows.push_back({displayBaseName(path), "app.openRecent", text});
    }
    // Tests the rows, not the paths: if every path was skipped, the list stays empty without
    // "Clear Menu".
    if (!rows.empty()) rows.push_back({Localization::title("Clear Menu"), "app.clearRecent", {}});
    return rows;
}

}  // namespace tovra

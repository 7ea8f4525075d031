// MenuBar+Build.hpp - the builder the menu tables use; private to the menus folder.
#pragma once

#include <giomm/menu.h>
#include <giomm/menuitem.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "menus/MenuBar.hpp"

namespace tovra {

struct MenuBar::Impl {
    Config config;
    Glib::RefPtr<Gio::Menu> model;
    std::vector<Accel> accels;
    std::map<Dynamic, Glib::RefPtr<Gio::Menu>> dynamic;
    /// Where each dynamic section hangs: its menu and index there, for its label.
    std::map<Dynamic, std::pair<Glib::RefPtr<Gio::Menu>, int>> dynamicHosts;
    std::map<Dynamic, std::string> dynamicLabels;
    std::map<Dynamic, std::vector<Row>> dynamicRows;  // as last set
    Glib::RefPtr<Gio::Menu> aiSection;  // the Edit menu's last section
    Glib::RefPtr<Gio::Menu> aiMenu;     // the AI Actions submenu
    std::pair<Glib::RefPtr<Gio::Menu>, int> backlinks;
    std::optional<bool> backlinksShown;
    Glib::RefPtr<Gio::Menu> titled;  // the titles, over the menus below
    std::vector<Glib::RefPtr<Gio::Menu>> titledMenus;  // empty until filled
    bool titledFilled = false;

    void build();
    void retitle(const Glib::RefPtr<Gio::Menu>& section, int index, const char* english);
};

/// Fills one menu in table order. A separator starts a new section; a header starts a new
/// section with a label.
class MenuBuilder {
public:
    explicit MenuBuilder(MenuBar::Impl& bar);

    /// An item titled in the interface language, identified by `english`; `keys` as in
    /// KeyMap::accelerator, `target` a string target of `action`.
    MenuBuilder& add(const char* english, const char* action, const char* keys = nullptr, const char* target = nullptr);
    MenuBuilder& addNamed(const std::string& title, const std::string& identifier, const char* action,
                          const char* keys = nullptr, const char* target = nullptr);
    /// An item of a feature that may be absent: shown only while its action exists, so it is
    /// never greyed out for good.
    MenuBuilder& addIfPresent(const char* english, const char* action, const char* keys = nullptr,
                              const char* target = nullptr);
    MenuBuilder& sep();
    MenuBuilder& header(const char* english);
    MenuBuilder& sub(const char* english, const Glib::RefPtr<Gio::Menu>& submenu);
    /// A section of its own that the application refills.
    MenuBuilder& dynamic(MenuBar::Dynamic which);

    Glib::RefPtr<Gio::Menu> section();
    /// Where the next item goes: its section and index.
    std::pair<Glib::RefPtr<Gio::Menu>, int> next() { return {section(), section()->get_n_items()}; }
    const Glib::RefPtr<Gio::Menu>& menu() const { return menu_; }

    /// An item with a submenu, titled and identified like any other.
    static Glib::RefPtr<Gio::MenuItem> host(const char* english, const Glib::RefPtr<Gio::Menu>& submenu);

private:
    MenuBuilder& append(const std::string& title, const std::string& identifier, const char* action,
                        const char* keys, const char* target, bool ifPresent);

    MenuBar::Impl& bar_;
    Glib::RefPtr<Gio::Menu> menu_;
    Glib::RefPtr<Gio::Menu> section_;
};

}  // namespace tovra

// MenuEntry.hpp - one item of the editor's context menu as a plain value: WebKit's own, or one
// of ours that runs a window action; the application adds image items of this kind.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tovra {

struct MenuEntry {
    enum class Kind { Separator, WebKit, Command, Submenu };
    /// WebKit's items this composition knows by their stock action.
    enum class Stock { Other, Paste, CopyImage, FontMenu };

    Kind kind = Kind::Separator;
    /// WebKit's items: the stock action, and the item's index in WebKit's menu.
    Stock stock = Stock::Other;
    std::size_t index = 0;
    /// Our items: the title shown, the English title that names the item, the action
    /// ("win.copyAsMarkdown") and its string target ("win.tovraCommand" with "copyCode").
    std::string title;
    std::string identifier;
    std::string action;
    std::string target;
    std::vector<MenuEntry> children;
    bool enabled = true;

    static MenuEntry separator() { return {}; }
    static MenuEntry webkit(std::size_t index, Stock stock = Stock::Other, bool submenu = false) {
        MenuEntry entry;
        entry.kind = Kind::WebKit;
        entry.index = index;
        entry.stock = stock;
        entry.webkitSubmenu = submenu;
        return entry;
    }
    static MenuEntry command(std::string title, std::string identifier, std::string action, std::string target = {}) {
        MenuEntry entry;
        entry.kind = Kind::Command;
        entry.title = std::move(title);
        entry.identifier = std::move(identifier);
        entry.action = std::move(action);
        entry.target = std::move(target);
        return entry;
    }
    static MenuEntry submenu(std::string title, std::string identifier, std::vector<MenuEntry> children) {
        MenuEntry entry;
        entry.kind = Kind::Submenu;
        entry.title = std::move(title);
        entry.identifier = std::move(identifier);
        entry.children = std::move(children);
        return entry;
    }
    bool isSeparator() const { return kind == Kind::Separator; }
    /// WebKit's item with a submenu of its own.
    bool webkitSubmenu = false;
};

/// Removes each separator that directly follows another.
inline void dropDoubleSeparators(std::vector<MenuEntry>& menu) {
    for (std::size_t i = 0; i + 1 < menu.size();) {
        if (menu[i].isSeparator() && menu[i + 1].isSeparator()) {
            menu.erase(menu.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

}  // namespace tovra

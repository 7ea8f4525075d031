// ContextMenuModel.cpp - the composition of the editor's context menu, free of GTK so every
// click kind can be checked without a window.
#include "contextmenu/ContextMenuModel.hpp"

#include <algorithm>

#include "editor/EditorLimits.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace ContextMenuModel {

namespace {

// Merges the entries WebKit put in its context menu with the window's own and returns plain
// values, keeping no state between calls. compose edits the list in place: it drops the Font
// submenu, puts image items in front, then adds either a table list or the list textItems builds.
// fresh decides whether the page's report of the click or the window's own facts pick that list.
// Separators are inserted freely on the way, so the cleanup ahead of both returns has to stay.
constexpr const char* kCommandAction = "win.tovraCommand";

struct LinkItem {
    const char* title;
    const char* action;
    const char* target;
};
// Look Up stands in for the look-up gesture, which has no counterpart here.
constexpr LinkItem kLinkItems[] = {{"Open Link", kCommandAction, "openLink"},
                                   {"Copy Link", kCommandAction, "copyLink"},
                                   {"Remove Link", kCommandAction, "removeLink"},
                                   {"Look Up", "win.lookUpLink", nullptr}};

// Emptying from the back first means a menu of nothing but separators is already empty when the
// second loop starts.
void trimEdges(std::vector<MenuEntry>& menu) {
    while (!menu.empty() && menu.back().isSeparator()) menu.pop_back();
    while (!menu.empty() && menu.front().isSeparator()) menu.erase(menu.begin());
}

}  // namespace

bool fresh(const std::optional<ContextReport>& report, Clock::TimePoint now) {
    // A report aged exactly kContextClickFresh is stale. The empty optional is ruled out first, so
    // a true result lets compose dereference the report.
    return report && now - report->at < kContextClickFresh;
}

std::vector<MenuEntry> textItems(bool selection, bool inCode, bool inLink, const ContextItems& items) {
    std::vector<MenuEntry> out;
    if (inLink) {
        for (const auto& link : kLinkItems) {
            // Look Up is the one entry with a null target, so this skips it alone when
            // items.lookUp is not set.
            if (!link.target && !items.lookUp) continue;
            out.push_back(MenuEntry::command(Localization::title(link.title), link.title, link.action,
                                             link.target ? link.target : ""));
        }
        out.push_back(MenuEntry::separator());
    }
    if (selection && items.copyAsMarkdown) {
        auto copy = *items.copyAsMarkdown;
        copy.title = Localization::title("Copy as Markdown");
        out.push_back(std::move(copy));
    }
    if (inCode) out.push_back(MenuEntry::command(Localization::title("Copy Code"), "Copy Code", kCommandAction, "copyCode"));
    // In a link with no selection or code this lands right after the link separator; compose
    // collapses the pair, textItems does not.
    out.push_back(MenuEntry::separator());
    out.push_back(MenuEntry::submenu(Localization::title("Format"), "Format", items.format));
    out.push_back(MenuEntry::submenu(Localization::title("Insert"), "Insert", items.insert));
    if (items.ai) out.push_back(*items.ai);
    return out;
}

std::vector<MenuEntry> compose(std::vector<MenuEntry> menu, const ContextFacts& facts, const ContextItems& items) {
    // WebKit's rich-text submenu has no place in a Markdown editor.
    const auto font = std::find_if(menu.begin(), menu.end(), [](const MenuEntry& e) {
        return e.kind == MenuEntry::Kind::WebKit && e.stock == MenuEntry::Stock::FontMenu && e.webkitSubmenu;
    });
    if (font != menu.end()) menu.erase(font);

    // With no controller this stays empty, so the early return below hands back WebKit's entries
    // alone.
    const std::vector<MenuEntry> image = facts.hasController ? items.image : std::vector<MenuEntry>{};
    tovra::dropDoubleSeparators(menu);
    if (!image.empty()) {
        // Inserting at the front works backwards: the separator goes in first and the items then
        // land before it.
        menu.insert(menu.begin(), MenuEntry::separator());
        menu.insert(menu.begin(), image.begin(), image.end());
    }
    if (!facts.hasController) {
        trimEdges(menu);
        return menu;
    }

    const bool isFresh = fresh(facts.report, facts.now);
    const bool table = isFresh ? facts.report->table : facts.tableCommands;
    if (table) {
        std::vector<MenuEntry> list;
        for (const auto& group : items.table) {
            // Skipping empty groups keeps separators between filled ones: groups of 2, 0 and 3
            // entries give 2, a separator, then 3.
            if (group.empty()) continue;
            if (!list.empty()) list.push_back(MenuEntry::separator());
            list.insert(list.end(), group.begin(), group.end());
        }
        if (items.ai) {
            list.push_back(MenuEntry::separator());
            list.push_back(*items.ai);
        }
        menu.insert(menu.begin(), MenuEntry::separator());
        menu.insert(menu.begin(), list.begin(), list.end());
    } else if (image.empty() && facts.attached) {
        const bool selection = isFresh ? facts.report->selection : facts.selection;
        const bool inCode = isFresh ? facts.report->code : facts.codeCommands;
        const bool inLink = isFresh ? facts.report->link : facts.linkCommands;
        auto list = textItems(selection, inCode, inLink, items);
        const auto paste = std::find_if(menu.begin(), menu.end(), [](const MenuEntry& e) {
            return e.kind == MenuEntry::Kind::WebKit && e.stock == MenuEntry::Stock::Paste;
        });
        auto at = paste == menu.end() ? menu.begin() : paste + 1;
        // insert may reallocate, so its returned iterator, now at the separator, must be used for
        // the list. Cut, Copy, Paste, Select All becomes Cut, Copy, Paste, the list, a separator,
        // Select All.
        at = menu.insert(at, MenuEntry::separator());
        menu.insert(at, list.begin(), list.end());
    }
    tovra::dropDoubleSeparators(menu);
    trimEdges(menu);
    return menu;
}

}  // namespace ContextMenuModel

}  // namespace tovra

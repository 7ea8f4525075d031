// WindowToolbar.cpp
#include "editor/WindowToolbar.hpp"

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "document/PageSync.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/HeadingItems.hpp"
#include "editor/MenuItems.hpp"
#include "editor/ToolbarLayout.hpp"
#include "editor/WindowColumns.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"

namespace tovra {

// Links one tab to the toolbar that its window's tabs share. The tab that builds the toolbar gives
// it a way to look up the window's current tab, so later clicks and states follow whichever tab is
// in front. Commands go out through the host, while the headings menu, count line and list seam
// are computed from the tab's document, selection and columns on each call. The window must exist
// before build and validate are called.
WindowToolbar::WindowToolbar(WindowToolbarHost& host) : host_(host) {}

void WindowToolbar::build() {
    auto* window = host_.window();
    // GTK's header bar is the title row, and holds the window's one toolbar.
    window->makeTitleRow();
    if (!window->toolbar()) {
        // The window owns the toolbar that holds this callback, so a strong pointer here would let
        // the window keep itself alive.
        const std::weak_ptr<EditorWindow> weak = window->weak_from_this();
        window->setToolbar(std::make_unique<EditorToolbar>(*window->titleRow(), host_.services(), [weak] {
            const auto held = weak.lock();
            return held ? held->current() : nullptr;
        }));
    }
}

void WindowToolbar::toolbarCommand(const std::string& item) {
    // Items that stand for no editor command yield nothing here and are ignored.
    if (const auto command = ToolbarLayout::itemCommand(item)) host_.runCommand(*command);
}

Glib::RefPtr<Gio::Menu> WindowToolbar::headingsMenu() {
    auto menu = Gio::Menu::create();
    const auto document = host_.document();
    const auto items =
        document ? headingItems(document->pageState().outline, host_.selection().head) : std::vector<HeadingItem>{};
    if (items.empty()) {
        // An item without an action is shown disabled.
        g_menu_append(menu->gobj(), Localization::title("No Headings").c_str(), nullptr);
        return menu;
    }
    // The item whose target equals the action's state carries the check mark.
    std::uint64_t current = kNoHeading;
    for (const auto& item : items) {
        // One em space goes in per level, so a heading with indent 2 starts with two.
        std::string label;
        for (int i = 0; i < item.indent; ++i) label += "\u2003";
        label += MenuItems::plainLabel(item.title);
        auto entry = Glib::wrap(g_menu_item_new(label.c_str(), nullptr));
        // The target must have the same type as the action's state, an unsigned 64-bit number, for
        // the two to be compared.
        entry->set_action_and_target("win.jumpToHeading", Glib::Variant<guint64>::create(item.from));
        menu->append_item(entry);
        if (item.current) current = item.from;
    }
    // The action is the window's, so its state is set anew with each menu. With headings from 0
    // and 40 and the second one current, the state becomes 40 and the second item is checked; with
    // none current it stays kNoHeading, which checks no item.
    if (auto* window = host_.window())
        if (const auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(window->gtkWindow().lookup_action("jumpToHeading")))
            action->set_state(Glib::Variant<guint64>::create(current));
    return menu;
}

void WindowToolbar::refreshSubtitle() {
    auto* window = host_.window();
    // The toolbar is shared, so a tab in the background must not write its counts over those of
    // the current one.
    if (!window || !host_.isCurrentTab()) return;
    // When this returns true the notes list has the title, and the count line would overwrite it.
    if (host_.windowColumns().showListTitle()) return;
    auto* toolbar = window->toolbar();
    if (!toolbar) return;
    const auto line = host_.countLine();
    // Only changes: the page reports its counts with every selection move.
    if (toolbar->subtitle() != line) g_debug("subtitle of %s: %s", host_.title().c_str(), line.c_str());
    toolbar->setSubtitle(line);
}

void WindowToolbar::validate(const CommandFacts& facts) {
    if (auto* toolbar = host_.window()->toolbar()) toolbar->validate(facts, facts.aiAllowed);
}

void WindowToolbar::updateListEdge() {
    auto* pane = host_.editorPane();
    auto* seam = pane ? pane->listSeam() : nullptr;
    if (!seam) return;
    const auto& columns = host_.windowColumns();
    const bool collapsed = columns.split().collapsed(1);
    // A list sliding out may already count as collapsed; leaving() still names it then, which
    // keeps the seam visible until the slide is over.
    seam->set_visible(!collapsed || columns.slides().leaving() == SideColumn::list);
}

}  // namespace tovra

// EditorController+Toolbar.cpp - what the window's toolbar asks of the current tab: its editor
// commands, the headings menu, the count line under the title and the Window menu's entry.
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/CountLine.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/HeadingItems.hpp"
#include "editor/MenuItems.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/ToolbarLayout.hpp"
#include "editor/WindowColumns.hpp"
#include "settings/Defaults.hpp"
#include "shell/Localization.hpp"

namespace tovra {

void EditorController::toolbarCommand(const std::string& item) {
    if (const auto command = ToolbarLayout::itemCommand(item)) runCommand(*command);
}

Glib::RefPtr<Gio::Menu> EditorController::headingsMenu() {
    auto menu = Gio::Menu::create();
    const auto document = doc_.lock();
    const auto items = document ? headingItems(document->pageState().outline, selection_.head) : std::vector<HeadingItem>{};
    if (items.empty()) {
        // An item without an action is shown disabled.
        g_menu_append(menu->gobj(), Localization::title("No Headings").c_str(), nullptr);
        return menu;
    }
    // The item whose target equals the action's state carries the check mark.
    std::uint64_t current = kNoHeading;
    for (const auto& item : items) {
        std::string label;
        for (int i = 0; i < item.indent; ++i) label += "\u2003";
        label += MenuItems::plainLabel(item.title);
        auto entry = Glib::wrap(g_menu_item_new(label.c_str(), nullptr));
        entry->set_action_and_target("win.jumpToHeading", Glib::Variant<guint64>::create(item.from));
        menu->append_item(entry);
        if (item.current) current = item.from;
    }
    if (window_)
        if (const auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(window_->gtkWindow().lookup_action("jumpToHeading")))
            action->set_state(Glib::Variant<guint64>::create(current));
    return menu;
}

void EditorController::refreshSubtitle() {
    if (!window_ || window_->current().get() != this) return;
    if (columns_->showListTitle()) return;
    if (auto* toolbar = window_->toolbar()) toolbar->setSubtitle(countLine());
}

void EditorController::windowsItem() {
    if (services_->hooks.windowsItem) services_->hooks.windowsItem(shared_from_this());
}

}  // namespace tovra

// AppDelegate+Compare.cpp - the comparisons every window shares, and File ▸ Compare With's
// versions, refilled with the menus' other sections since GTK asks nothing before a menu opens.
#include "app/AppDelegate.hpp"

#include <gtkmm.h>

#include "app/ApplicationWindows.hpp"
#include "compare/Comparisons.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowController.hpp"
#include "menus/MenuBar.hpp"

namespace tovra {

void AppDelegate::addComparisons(EditorServices& editors) {
    comparisons_ = std::make_shared<Comparisons>(CompareServices{
        .mainQueue = *mainQueue_,
        .scheduler = *scheduler_,
        .versions = versions_.get(),
    });
    editors.comparisons = comparisons_;
    // "No Earlier Versions" shows greyed out: its action is never enabled.
    auto none = Gio::SimpleAction::create(Comparisons::kNoVersionsAction);
    none->set_enabled(false);
    application_->add_action(none);
    if (menus_) refreshCompareMenu(menus_->bar());
}

void AppDelegate::refreshCompareMenu(MenuBar& bar) {
    if (!comparisons_) return;
    const auto front = windows_->frontToBack();
    const auto document = front.empty() ? nullptr : front.front()->document();
    const auto menu = comparisons_->menu(document.get());
    std::vector<MenuBar::Row> rows;
    for (const auto& row : menu.rows) rows.push_back({row.title, row.action, row.target});
    bar.setRows(MenuBar::Dynamic::compareWith, rows, menu.label);
}

}  // namespace tovra

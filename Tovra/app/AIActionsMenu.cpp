// AIActionsMenu.cpp
#include "app/AIActionsMenu.hpp"

#include <giomm/file.h>
#include <giomm/filemonitor.h>

#include <gtkmm/widget.h>

#include "ai/AIActionItem.hpp"
#include "app/AppEditors.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SpareWindow.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

// Fills the AI actions section of the menu bar with the actions found in a user folder and a
// built-in one, and switches the matching toolbar item. A change reported by the folder monitor
// and an explicit update() both end in refill(), which lists the actions again and hands the bar
// new rows only when they differ from the last ones. This struct keeps the monitor and its signal
// connection together: the handler captures the menu's bare this, so it is disconnected before the
// monitor is cancelled.
struct AIActionsMenu::Watch {
    Glib::RefPtr<Gio::FileMonitor> monitor;
    sigc::connection changed;
    ~Watch() {
        changed.disconnect();
        if (monitor) monitor->cancel();
    }
};

AIActionsMenu::AIActionsMenu(Config config) : config_(std::move(config)), watch_(std::make_unique<Watch>()) {
    if (config_.userFolder.empty()) config_.userFolder = AIActionItem::folder();
    if (config_.builtInFolder.empty()) config_.builtInFolder = AIActionItem::builtInFolder();
    // A folder that is not there yet is watched all the same: GIO notices when it is made.
    try {
        // WATCH_MOVES has a rename reported as a rename or move instead of a deletion and a
        // creation.
        watch_->monitor = Gio::File::create_for_path(config_.userFolder.string())
                              ->monitor_directory(Gio::FileMonitorFlags::WATCH_MOVES);
        watch_->changed = watch_->monitor->signal_changed().connect(
            [this](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&, Gio::FileMonitor::Event event) {
                // Attribute changes alter neither the names nor the contents of the files, so they
                // cause no new listing.
                if (event != Gio::FileMonitor::Event::ATTRIBUTE_CHANGED) refill();
            });
    } catch (const Glib::Error& error) {
        // Without a monitor the menu still works, but follows the folder only when refill() is
        // next called.
        g_warning("the AI actions folder is not watched: %s", error.what());
    }
}

// Defined here because the unique_ptr can be destroyed only where Watch is a complete type.
AIActionsMenu::~AIActionsMenu() = default;

std::vector<MenuBar::Row> AIActionsMenu::rows(const std::vector<AIActionItem>& actions) {
    std::vector<MenuBar::Row> out;
    const auto& icons = AIActionItem::symbols();
    for (const auto& action : actions) {
        const auto icon = icons.find(action.name);
        // The raw name travels as the action's target; the shown name is only the label. An action
        // without a symbol gets an empty icon.
        out.push_back({AIActionItem::shownName(action.name), "win." + aiAction(action.tag()), action.name,
                       icon == icons.end() ? std::string() : icon->second});
    }
    return out;
}

void AIActionsMenu::update() {
    const bool enabled = config_.defaults.get(keys::aiEnabled);
    config_.bar.setAiEnabled(enabled);
    if (config_.showToolbarItems) config_.showToolbarItems(enabled);
    refill();
}

void AIActionsMenu::refill() {
    auto rows = AIActionsMenu::rows(AIActionItem::all(config_.userFolder, config_.builtInFolder));
    // Every settings change comes here: the menu changes only when the rows do.
    if (filled_ && rows == shown_) return;
    // The bar gets the rows before they are moved into shown_. The filled_ flag lets a first,
    // empty list through, which would otherwise equal an empty shown_.
    config_.bar.setRows(MenuBar::Dynamic::aiActions, rows);
    shown_ = std::move(rows);
    filled_ = true;
    ++fills_;
}

void showAiToolbarItems(const TovraDocumentController& documents, const ApplicationWindows& windows, bool shown) {
    // A view whose editor, window, toolbar or item is missing is passed over.
    const auto show = [shown](const EditorController* editor) {
        auto* toolbar = editor && editor->window() ? editor->window()->toolbar() : nullptr;
        if (auto* item = toolbar ? toolbar->item("ai") : nullptr) item->set_visible(shown);
    };
    for (const auto& document : documents.documents())
        for (const auto& view : document->views()) show(editorOf(view.get()));
    // The window built ahead shows the item as the setting was when it was built.
    if (const auto* spare = windows.spareWindow()) show(spare->spare().get());
}

}  // namespace tovra

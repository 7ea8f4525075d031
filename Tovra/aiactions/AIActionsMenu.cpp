// AIActionsMenu.cpp
#include "aiactions/AIActionsMenu.hpp"

#include <giomm/file.h>
#include <giomm/filemonitor.h>

#include "ai/AIActionItem.hpp"
#include "editor/CommandRules.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra {

// Keeps the AI actions section of the menu in step with the settings and the action files. A
// settings change runs update(), which shows or hides the AI items and then calls refill(); a
// change in the user's folder calls refill() directly. refill() reads both folders and hands the
// rows on only when they differ from the last ones. Watch owns the folder monitor and its signal
// connection and ends both with the menu.
struct AIActionsMenu::Watch {
    Glib::RefPtr<Gio::FileMonitor> monitor;
    sigc::connection changed;
    // Disconnects first, so that nothing reaches the handler, which holds a bare `this`, while the
    // monitor is cancelled. The monitor is null when it could not be made.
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
        watch_->monitor = Gio::File::create_for_path(config_.userFolder.string())
                              ->monitor_directory(Gio::FileMonitorFlags::WATCH_MOVES);
        watch_->changed = watch_->monitor->signal_changed().connect(
            [this](const Glib::RefPtr<Gio::File>&, const Glib::RefPtr<Gio::File>&, Gio::FileMonitor::Event event) {
                // A change of attributes alone, such as permissions, does not alter an action's
                // name or text.
                if (event != Gio::FileMonitor::Event::ATTRIBUTE_CHANGED) refill();
            });
    } catch (const Glib::Error& error) {
        g_warning("the AI actions folder is not watched: %s", error.what());
    }
    settingsChanged_ = config_.defaults.signalChanged().connect([this] { update(); });
}

AIActionsMenu::~AIActionsMenu() = default;

std::vector<MenuRow> AIActionsMenu::rows(const std::vector<AIActionItem>& actions) {
    std::vector<MenuRow> out;
    const auto& icons = AIActionItem::symbols();
    for (const auto& action : actions) {
        // Looked up by the stored name, not the shown one; a name without a symbol gets an empty
        // icon.
        const auto icon = icons.find(action.name);
        out.push_back({AIActionItem::shownName(action.name), "win." + aiAction(action.tag()), action.name,
                       icon == icons.end() ? std::string() : icon->second});
    }
    return out;
}

void AIActionsMenu::update() {
    const bool enabled = config_.defaults.get(keys::aiEnabled);
    config_.sections.setShown(MenuSections::Section::aiActions, enabled);
    if (config_.showToolbarItems) config_.showToolbarItems(enabled);
    refill();
}

void AIActionsMenu::refill() {
    auto rows = AIActionsMenu::rows(AIActionItem::all(config_.userFolder, config_.builtInFolder));
    // Every settings change comes here: the menu changes only when the rows do.
    if (filled_ && rows == shown_) return;
    config_.sections.setRows(MenuSections::Section::aiActions, rows, {});
    shown_ = std::move(rows);
    // An empty first list equals the empty shown_, so this flag is what lets it through once.
    filled_ = true;
    ++fills_;
}

}  // namespace tovra

// AIActionsMenu.hpp - the AI actions in Edit ▸ AI Actions, and the AI items shown or hidden with
// the setting that turns AI actions on.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "editor/MenuSections.hpp"
#include "ui/ScopedConnection.hpp"

namespace tovra {

class Defaults;
struct AIActionItem;

/// GTK's menus ask no one before they open, so the rows are refilled from the action files
/// whenever they may have changed: after every settings change, when the user's action folder
/// changes, and before a context menu copies the submenu. Main thread only.
class AIActionsMenu {
public:
    struct Config {
        MenuSections& sections;
        Defaults& defaults;
        /// Shows (true) or hides the "ai" toolbar item of every window.
        std::function<void(bool)> showToolbarItems;
        /// The action folders; empty: the user's and the installed ones.
        std::filesystem::path userFolder = {};
        std::filesystem::path builtInFolder = {};
    };

    /// Follows the settings from now on; the rows are put in the menu by the first refill.
    explicit AIActionsMenu(Config config);
    ~AIActionsMenu();
    AIActionsMenu(const AIActionsMenu&) = delete;
    AIActionsMenu& operator=(const AIActionsMenu&) = delete;

    /// One row per action, in order: its shown title and icon, the window action of its tag,
    /// its name as the target.
    static std::vector<MenuRow> rows(const std::vector<AIActionItem>& actions);

    /// Shows or hides the AI items by `aiEnabled`, then refills the rows.
    void update();
    /// Reads the action files and puts their rows in the menu when they differ from those shown.
    void refill();
    /// How often the rows were put in the menu (for tests).
    int fills() const noexcept { return fills_; }

private:
    struct Watch;
    Config config_;
    std::unique_ptr<Watch> watch_;
    std::vector<MenuRow> shown_;
    bool filled_ = false;
    int fills_ = 0;
    // Last, so it ends before what it reaches goes.
    ScopedConnection settingsChanged_;
};

}  // namespace tovra

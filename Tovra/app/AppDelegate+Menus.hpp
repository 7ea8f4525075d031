// AppDelegate+Menus.hpp - the delegate's menu state; private to app/.
#pragma once

#include <giomm/simpleaction.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppDelegate.hpp"
#include "menus/AppCommands.hpp"

namespace tovra {

class AIActionsMenu;
class CrashReports;
class ExportProfilesMenu;
class QuickOpenPanel;
class SerialQueue;

struct AppDelegate::Menus {
    Menus();
    ~Menus();

    std::unique_ptr<MenuBar> bar;
    std::unique_ptr<AIActionsMenu> ai;
    AppCommands::ClosedDocuments closed;
    std::unique_ptr<AppCommands::FilesSync> files;
    std::unique_ptr<CrashReports> crash;
    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> actions;
    // Open Quickly, made on first use; its home-folder walks run on their own queue.
    std::unique_ptr<SerialQueue> homeWalks;
    std::unique_ptr<QuickOpenPanel> quickOpen;
    // The folders of Go ▸ Pinned Folders as last shown, by their rows' targets.
    std::vector<std::filesystem::path> pinned;
    bool pinnedFilled = false;
    // File ▸ Export To's profiles; goes before the menu bar it fills.
    std::unique_ptr<ExportProfilesMenu> exportProfiles;
};

}  // namespace tovra

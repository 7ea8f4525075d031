// AppMenus.hpp - the main menu on the application: its model and keys, the "app." actions, and the
// states and sections that follow the settings, the documents and the windows.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glibmm/refptr.h>
#include <sigc++/connection.h>

#include "menus/AppCommands.hpp"
#include "platform/AliveToken.hpp"
#include "platform/Scheduler.hpp"

namespace Gio {
class SimpleAction;
}

namespace Gtk {
class Application;
class Window;
}

namespace tovra {

class ApplicationWindows;
class CrashReports;
class Defaults;
class EditorController;
class MainQueue;
class MenuBar;
class MenuBarSections;
class MenuSections;
class QuickOpenPanel;
class RecentDocuments;
class SerialQueue;
class Sidebars;
class TovraDocumentController;
class VersionStore;
enum class SettingsPane : int;

/// The menus' rows join the menu bar's titles this long after the first page has painted
/// (building them holds the main thread for some 40 ms), and this long after the menus are
/// made when no page paints sooner.
inline constexpr std::chrono::milliseconds kMenuRowsAfterFirstPaint{250};
inline constexpr std::chrono::milliseconds kMenuRowsAtTheLatest{3000};

/// Main thread only. What the menus' commands need of the application beyond its documents and
/// windows; the application delegate answers.
class AppMenusHost {
public:
    virtual ~AppMenusHost() = default;
    /// Waits for pending work, then quits.
    virtual void requestQuit() = 0;
    /// The settings window on `pane`; none: the tab shown last.
    virtual void showSettings(std::optional<SettingsPane> pane) = 0;
    /// Opens a file or folder and shows it; a failure is shown to the user.
    virtual void openShowingErrors(const std::filesystem::path& path) = 0;
    /// File ▸ Import….
    virtual void importDocuments() = 0;
    /// The note commands, acting from `editor`'s sidebar; without an editor, from none.
    virtual void openTodaysNote(EditorController* editor) = 0;
    virtual void newQuickNote(EditorController* editor) = 0;
    /// Puts File ▸ Compare With's rows in `bar`, for the front window's document.
    virtual void refreshCompareMenu(MenuBar& bar) = 0;
};

/// The menu bar and the application's actions, made at start-up once the settings are read.
/// GTK asks no one before a menu opens, so the states and the dynamic sections are refreshed
/// whenever what they show may have changed.
class AppMenus {
public:
    struct Services {
        Glib::RefPtr<Gtk::Application> application;
        Defaults& defaults;
        Scheduler& scheduler;
        const MainQueue& mainQueue;
        TovraDocumentController& documents;
        ApplicationWindows& windows;
        RecentDocuments& recent;
        Sidebars& sidebars;
        /// File ▸ Revert To's versions; none: the section stays empty.
        const VersionStore* versions;
        /// Fills the subsystems' sections, once, as the menus are made; what keeps them filled
        /// goes before the menus. Empty: nothing fills them.
        std::function<void(MenuSections&)> addSections = {};
    };

    /// Makes the bar, the crash reporter and the actions, sets the accelerators, and puts the
    /// bar's titles on the application; their rows follow (fillRowsAfter).
    AppMenus(AppMenusHost& host, Services services);
    ~AppMenus();
    AppMenus(const AppMenus&) = delete;
    AppMenus& operator=(const AppMenus&) = delete;

    MenuBar& bar() noexcept { return *bar_; }
    CrashReports& crashReports() noexcept { return *crash_; }

    /// Fills the menu bar's menus `delay` from now, unless they are filled already.
    void fillRowsAfter(std::chrono::milliseconds delay);
    /// The actions' enabled states and check marks, from the settings and the front window.
    void updateStates();
    /// Open Recent, Pinned Folders, Revert To, Compare With and the Window menu.
    void refreshDynamic();
    /// The file-list settings reach the windows when they differ from what they were last given.
    void filesSettingsChanged();
    /// A document with a file closed: it joins the Reopen Closed list.
    void noteClosed(const std::filesystem::path& file);
    /// View ▸ Zoom In and Zoom Out, which a pinch also steps through.
    void zoomIn();
    void zoomOut();
    /// File ▸ Open… and Open Folder…: the chosen files or folder open in windows.
    void chooseAndOpen(bool folders);
    /// Refreshes the help copies and opens the help document `name` (its English title) in a
    /// window of its own, or brings it forward when it is open.
    void openBundledDocument(const std::string& name);

private:
    /// Fills the menus first when `window`'s menu bar is about to open one before they are.
    void fillRowsOnOpening(Gtk::Window& window);
    void addActions();
    void refreshPinned();
    void setZoom(double level);
    void openQuickly();
    void showAbout();

    AppMenusHost& host_;
    Services services_;
    std::unique_ptr<MenuBar> bar_;
    AppCommands::ClosedDocuments closed_;
    std::unique_ptr<AppCommands::FilesSync> files_;
    std::unique_ptr<CrashReports> crash_;
    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> actions_;
    // Open Quickly, made on first use; its home-folder walks run on their own queue.
    std::unique_ptr<SerialQueue> homeWalks_;
    std::unique_ptr<QuickOpenPanel> quickOpen_;
    // The folders of Go ▸ Pinned Folders as last shown, by their rows' targets.
    std::vector<std::filesystem::path> pinned_;
    bool pinnedFilled_ = false;
    // The sections the subsystems fill; goes before the menu bar.
    std::unique_ptr<MenuBarSections> sections_;
    ScopedTimer rowsTimer_;
    // The application, its windows and the settings outlive the menus: their signals let go of them.
    std::vector<sigc::connection> connections_;
    AliveToken alive_;
};

}  // namespace tovra

// NotesDesktop.hpp - what quick notes and folder settings show outside the editor windows: the
// global hot key, the item in the desktop's panel, and the folder settings window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <glibmm/refptr.h>

namespace Gtk {
class Application;
}

namespace tovra {

class FolderSettingsWindow;
class GlobalHotKey;
class StatusItem;

/// One per application. Main thread only.
class NotesDesktop {
public:
    struct Hooks {
        /// The item's "New Quick Note": a note made without an editor window.
        std::function<void()> newQuickNote;
        /// "Show Quick Notes Folder".
        std::function<void()> showFolder;
        /// "Settings…": the settings window on its Files pane.
        std::function<void()> showSettings;
        /// The hot key: `active` when one of our windows has the keyboard, so the note comes
        /// from the front editor window; else from none.
        std::function<void(bool active)> hotKey;
    };

    NotesDesktop(Glib::RefPtr<Gtk::Application> application, Hooks hooks);
    ~NotesDesktop();
    NotesDesktop(const NotesDesktop&) = delete;
    NotesDesktop& operator=(const NotesDesktop&) = delete;

    /// Takes Ctrl+Alt+N for quick notes, or gives it up.
    void setShortcut(bool on);
    /// Shows the panel item, or removes it.
    void setMenuBarItem(bool on);
    /// The folder settings window for the project folder `root`.
    void showFolderSettings(const std::filesystem::path& root);

    /// The hot key, the panel item (null while off) and the settings window.
    const GlobalHotKey& hotKey() const noexcept { return *hotKey_; }
    const StatusItem* statusItem() const noexcept { return statusItem_.get(); }
    FolderSettingsWindow& folderSettings() noexcept { return *folderSettings_; }

    /// One of our windows has the keyboard.
    static bool applicationActive();

private:
    void showShortcut();

    Hooks hooks_;
    std::unique_ptr<GlobalHotKey> hotKey_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<FolderSettingsWindow> folderSettings_;
};

}  // namespace tovra

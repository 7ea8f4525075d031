// NotesDesktop.cpp - the hot key and the panel item follow the two quick-note settings; the item
// shows the chord only while the hot key really is ours.
#include "app/NotesDesktop.hpp"

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include "foldersettings/FolderSettingsWindow.hpp"
#include "platform/GlobalHotKey.hpp"
#include "shell/Localization.hpp"
#include "statusitem/StatusItem.hpp"

namespace tovra {

NotesDesktop::NotesDesktop(Glib::RefPtr<Gtk::Application> application, Hooks hooks)
    : hooks_(std::move(hooks)),
      folderSettings_(std::make_unique<FolderSettingsWindow>(std::move(application))) {
    hotKey_ = std::make_unique<GlobalHotKey>(
        HotKeyChord{}, [this] { if (hooks_.hotKey) hooks_.hotKey(applicationActive()); }, [this] { showShortcut(); });
}

NotesDesktop::~NotesDesktop() = default;

void NotesDesktop::setShortcut(bool on) {
    // Off and on again: a chord refused before is asked for once more.
    hotKey_->setEnabled(on);
    showShortcut();
}

void NotesDesktop::setMenuBarItem(bool on) {
    if (!on) {
        statusItem_.reset();
        return;
    }
    if (statusItem_) return;
    const auto run = [this](std::function<void()> Hooks::*hook) {
        return [this, hook] {
            if (hooks_.*hook) (hooks_.*hook)();
        };
    };
    statusItem_ = std::make_unique<StatusItem>(StatusItem::Config{
        .id = "tovra-quick-note",
        .title = Localization::title("Tovra Quick Note"),
        .iconName = "document-edit-symbolic",
        .entries = {{Localization::title("New Quick Note"), run(&Hooks::newQuickNote)},
                    {Localization::title("Show Quick Notes Folder"), run(&Hooks::showFolder)},
                    {"", {}},
                    {Localization::title("Settings…"), run(&Hooks::showSettings)}},
    });
    showShortcut();
}

void NotesDesktop::showShortcut() {
    if (statusItem_) statusItem_->setShortcutShown(hotKey_->registered());
}

bool NotesDesktop::applicationActive() {
    for (const auto* window : Gtk::Window::list_toplevels())
        if (window->is_active()) return true;
    return false;
}

void NotesDesktop::showFolderSettings(const std::filesystem::path& root) { folderSettings_->show(root); }

}  // namespace tovra

// AppDelegate+Welcome.cpp - the welcome window once the launch is done, over the front document
// window, with the crash reporter's address and start.
#include <gtkmm.h>

#include "ai/AiServices.hpp"
#include "appearance/AppThemes.hpp"
#include "app/AppDelegate.hpp"
#include "app/AppEditors.hpp"
#include "app/ApplicationWindows.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"
#include "menus/CrashReports.hpp"
#include "platform/MainQueue.hpp"
#include "settings/Defaults.hpp"
#include "welcome/Welcome.hpp"

namespace tovra {

void AppDelegate::showWelcomeAtLaunch() {
    // A second call stops here, since the first one has filled welcome_. ai_ stays null until
    // startWindows has run, and the services below are dereferenced.
    if (welcome_ || !defaults_ || !ai_) return;
    Welcome::Hooks hooks;
    // Looked up on each call, so the answer follows whichever editor window is in front at that
    // moment; null when there is none.
    hooks.documentWindow = [this]() -> Gtk::Window* {
        const auto editor = frontEditor(*windows_);
        return editor && editor->window() ? &editor->window()->gtkWindow() : nullptr;
    };
    hooks.dialogAttached = &Welcome::dialogAttached;
    // The pointer comes from menus_, which is declared before welcome_ and so destroyed after it;
    // the hooks cannot outlive it that way. Without menus the address is empty and the start does
    // nothing.
    auto* crash = menus_ ? &menus_->crashReports() : nullptr;
    hooks.crashAddress = [crash] { return crash ? crash->dsn() : std::nullopt; };
    hooks.startCrashReports = [crash] {
        if (crash) crash->start();
    };
    welcome_ = std::make_unique<Welcome>(Welcome::Services{
        .defaults = *defaults_,
        .scheduler = *scheduler_,
        .main = *mainQueue_,
        .ai = *ai_,
        .appearance = themes_->appearance(),
        .hooks = std::move(hooks),
    });
    welcome_->showAtLaunch();
}

}  // namespace tovra

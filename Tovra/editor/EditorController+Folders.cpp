// EditorController+Folders.cpp - the window's folder commands: Folder Settings… for the sidebar's
// root folder, Open Today’s Note and New Quick Note from this window.
#include <gtkmm.h>

#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/EditorWindow.hpp"

namespace tovra {

void EditorController::installFolderActions(EditorWindow& window) {
    const std::weak_ptr<EditorWindow> weak = window.shared_from_this();
    const auto current = [weak]() -> std::shared_ptr<EditorController> {
        const auto held = weak.lock();
        return held ? held->current() : nullptr;
    };
    auto& gtk = window.gtkWindow();
    const auto settings = gtk.add_action("showFolderSettings", [current] {
        const auto controller = current();
        if (!controller) return;
        const auto& hooks = controller->services_->hooks;
        // The root may have moved or gone since the menu was drawn.
        auto* sidebar = controller->sidebar();
        if (sidebar) sidebar->refreshRoot();
        const auto root = sidebar ? sidebar->root() : std::nullopt;
        controller->updateFolderActions();
        if (root && hooks.showFolderSettings) hooks.showFolderSettings(*root);
    });
    // Off until a tab with a root folder is current.
    settings->set_enabled(false);
    gtk.add_action("openTodaysNote", [current] {
        if (const auto controller = current(); controller && controller->services_->hooks.openTodaysNote)
            controller->services_->hooks.openTodaysNote(controller);
    });
    gtk.add_action("newQuickNote", [current] {
        if (const auto controller = current(); controller && controller->services_->hooks.newQuickNote)
            controller->services_->hooks.newQuickNote(controller);
    });
    if (const auto controller = current()) controller->updateFolderActions();
}

void EditorController::updateFolderActions() {
    if (!window_) return;
    const auto action =
        std::dynamic_pointer_cast<Gio::SimpleAction>(window_->gtkWindow().lookup_action("showFolderSettings"));
    if (!action) return;
    action->set_enabled(sidebar() && sidebar()->root().has_value());
}

}  // namespace tovra

// FolderActionsFeature.cpp
#include "folderactions/FolderActionsFeature.hpp"

#include <giomm/actionmap.h>

#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/NoteCommands.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowContext.hpp"

namespace tovra {

// Adds three window actions and registers itself as the window's SidebarRootWatch, through which a
// new sidebar root is reported. The folder settings action is enabled from the sidebar's present
// root, worked out anew at install, on document and root changes, and when the action runs. The
// note commands are looked up at each activation, and nothing happens while none are offered.
FolderActionsFeature::FolderActionsFeature(WindowContext& context) : WindowFeature(context) {
    context.provide<SidebarRootWatch>(*this);
}

void FolderActionsFeature::install(WindowKinds&, Gio::ActionMap& actions) {
    settings_ = actions.add_action("showFolderSettings", [this] {
        // The root may have moved or gone since the menu was drawn.
        auto* sidebar = context().find<EditorTab>()->sidebar();
        if (sidebar) sidebar->refreshRoot();
        const auto root = sidebar ? sidebar->root() : std::nullopt;
        // Runs even when the refreshed root is gone, so the action turns itself off although no
        // settings open.
        updateEnabled();
        if (auto* commands = context().services().offers->find<NoteCommands>(); root && commands)
            commands->showFolderSettings(*root);
    });
    actions.add_action("openTodaysNote", [this] {
        if (auto* commands = context().services().offers->find<NoteCommands>()) commands->openTodaysNote(context());
    });
    actions.add_action("newQuickNote", [this] {
        if (auto* commands = context().services().offers->find<NoteCommands>()) commands->newQuickNote(context());
    });
    // A new action starts enabled, so its state has to be set once here.
    updateEnabled();
}

void FolderActionsFeature::updateEnabled() {
    // Empty until install has stored the action; a change reported earlier has nothing to switch.
    if (!settings_) return;
    const auto* sidebar = context().find<EditorTab>()->sidebar();
    settings_->set_enabled(sidebar && sidebar->root().has_value());
}

std::shared_ptr<WindowFeature> makeFolderActions(WindowContext& context) {
    return std::make_shared<FolderActionsFeature>(context);
}

}  // namespace tovra

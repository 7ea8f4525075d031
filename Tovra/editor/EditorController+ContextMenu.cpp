// EditorController+ContextMenu.cpp - the window actions of the clipboard and spelling commands.
#include <gtkmm.h>

#include "editor/EditorController.hpp"
#include "editor/EditorWindow.hpp"

namespace tovra {

// Adds the clipboard and spelling actions once for each window: a repeated call finds
// copyAsMarkdown and returns. The actions belong to the window rather than to this controller, so
// each activation looks up the tab that is current at that moment.
void EditorController::installViewActions(EditorWindow& window) {
    auto& gtk = window.gtkWindow();
    if (gtk.lookup_action("copyAsMarkdown")) return;
    const std::weak_ptr<EditorWindow> weak = window.shared_from_this();
    struct Command {
        const char* name;
        void (EditorController::*run)();
    };
    static constexpr Command kCommands[] = {
        {"copyAsMarkdown", &EditorController::copyAsMarkdown},
        {"copyAsHTML", &EditorController::copyAsHTML},
        {"copyWithoutStyling", &EditorController::copyWithoutStyling},
        {"copyAsPlainText", &EditorController::copyAsPlainText},
        {"pasteMarkdown", &EditorController::pasteMarkdown},
        {"pasteMatchingStyle", &EditorController::pasteMatchingStyle},
        {"checkSpelling", &EditorController::checkSpelling},
        {"showGuessPanel", &EditorController::showGuessPanel},
    };
    // Each lambda copies the weak window pointer and the member pointer, so the action does not
    // keep its own window alive. With the window gone or no current tab, it does nothing.
    for (const auto& command : kCommands) {
        gtk.add_action(command.name, [weak, run = command.run] {
            const auto held = weak.lock();
            if (const auto controller = held ? held->current() : nullptr) ((*controller).*run)();
        });
    }
}

}  // namespace tovra

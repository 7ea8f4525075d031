// WindowActions.hpp - an editor window's actions as its menus see them, and a text field of ours
// in the window holding the keyboard, for tests of shown windows.
#pragma once

#include <gtkmm.h>

#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorWindow.hpp"

namespace tovra::test {

/// Whether the window action `name` of `controller` exists and is enabled.
inline bool actionEnabled(EditorController& controller, const char* name) {
    const auto action = controller.window()->gtkWindow().lookup_action(name);
    return action && action->get_enabled();
}

/// A text field of ours in the find bar's place of `controller`'s window, holding the keyboard;
/// null when it could not take it.
inline Gtk::Entry* fieldWithKeyboard(EditorController& controller) {
    auto* slot = controller.editorPane()->findBarSlot();
    if (!slot) return nullptr;
    auto* field = Gtk::make_managed<Gtk::Entry>();
    slot->append(*field);
    slot->set_visible(true);
    return field->grab_focus() ? field : nullptr;
}

}  // namespace tovra::test

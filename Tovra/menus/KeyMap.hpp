// KeyMap.hpp - the menu tables write keys the way the menus were designed (Command, Option,
// Control); this turns them into GTK accelerators.
#pragma once

#include <string>
#include <string_view>

namespace tovra::KeyMap {

/// The GTK accelerator for `keys` ("cmd+shift+n", "opt+cmd+Up", "F8", "ctrl+x") on the item
/// whose English identifier is `identifier`: Command becomes Ctrl (<Primary>), Option Alt.
/// Chords whose plain mapping would collide with another item or with the desktop take their
/// key from one explicit table. Empty for empty `keys`.
std::string accelerator(std::string_view identifier, std::string_view keys);

/// Items whose keys the focused text field answers first (cut, copy, paste, select all, undo,
/// redo): their actions hand the key to the field, or else to the editor page.
bool goesToFocus(std::string_view identifier);

}  // namespace tovra::KeyMap

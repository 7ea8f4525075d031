// ActionStates.hpp - a window action shows what validation decided for its items: enabled, and
// its check or radio mark, which GTK draws from the action's state.
#pragma once

#include <string_view>

namespace Gio {
class ActionMap;
}  // namespace Gio

namespace tovra {

struct ItemState;

/// Enables the action `name` of `actions` by `state`, and sets its check mark (a boolean state)
/// or its choice (a string state) when `state` has one; an action that is missing stays so.
void setActionState(Gio::ActionMap& actions, std::string_view name, const ItemState& state);
/// The same for the enabled state alone.
void setActionEnabled(Gio::ActionMap& actions, std::string_view name, bool enabled);

}  // namespace tovra

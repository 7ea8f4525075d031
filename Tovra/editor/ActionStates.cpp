// ActionStates.cpp
#include "editor/ActionStates.hpp"

#include <giomm/actionmap.h>
#include <giomm/simpleaction.h>

#include "editor/CommandRules.hpp"

namespace tovra {

// Brings a named action in line with an ItemState: the enabled flag is written whenever the action
// is found, the state only where it already has one of the matching type.
void setActionState(Gio::ActionMap& actions, std::string_view name, const ItemState& state) {
    const auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions.lookup_action(Glib::ustring(name.data(), name.size())));
    if (!action) return;
    action->set_enabled(state.enabled);
    const auto current = action->get_state_variant();
    // A stateless action gives a variant with no gobj, so that is tested before the type; GIO
    // requires a new state to keep the current one's type.
    if (state.checked && current.gobj() && current.is_of_type(Glib::VARIANT_TYPE_BOOL))
        action->set_state(Glib::Variant<bool>::create(*state.checked));
    if (state.choice && current.gobj() && current.is_of_type(Glib::VARIANT_TYPE_STRING))
        action->set_state(Glib::Variant<Glib::ustring>::create(*state.choice));
}

void setActionEnabled(Gio::ActionMap& actions, std::string_view name, bool enabled) {
    setActionState(actions, name, ItemState{.enabled = enabled});
}

}  // namespace tovra

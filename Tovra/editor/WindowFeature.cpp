// WindowFeature.cpp - what every window feature shares.
#include "editor/WindowFeature.hpp"

#include <giomm/actionmap.h>
#include <giomm/simpleaction.h>

#include "editor/CommandRules.hpp"

namespace tovra {

void WindowFeature::applyRules(Gio::ActionMap& actions, std::span<const char* const> names, const CommandFacts& facts) {
    for (const char* name : names) {
        const auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions.lookup_action(name));
        const auto state = CommandRules::windowItem(name, facts);
        if (!action || !state) continue;
        action->set_enabled(state->enabled);
        // GTK draws the check and radio marks from the actions' states.
        const auto current = action->get_state_variant();
        if (state->checked && current.gobj() && current.is_of_type(Glib::VARIANT_TYPE_BOOL))
            action->set_state(Glib::Variant<bool>::create(*state->checked));
        if (state->choice && current.gobj() && current.is_of_type(Glib::VARIANT_TYPE_STRING))
            action->set_state(Glib::Variant<Glib::ustring>::create(*state->choice));
    }
}

}  // namespace tovra

// WindowActions.cpp - forwarding the window's feature actions to the current tab.
#include "editor/WindowActions.hpp"

#include <gio/gio.h>
#include <giomm/actiongroup.h>

namespace tovra {

namespace {

// Puts one action of each feature name on the window and passes its activations and state requests
// to the first followed group that has the name. offer() creates the window's actions, disabled
// until a followed group has them; follow() swaps the groups and listens to their signals;
// mirror() copies enabled state and state back to the window's action. Both directions look the
// group up by name when the event comes, so an action is not bound to one tab. forwarded_ owns a
// reference to each created action.
GActionGroup* raw(const Glib::RefPtr<Gio::ActionGroup>& group) { return G_ACTION_GROUP(group->gobj()); }

}  // namespace

WindowActions::WindowActions(GActionMap* window) : window_(window) {}

WindowActions::~WindowActions() {
    unfollow();
    for (auto& [name, action] : forwarded_) {
        // The window's action map holds its own reference, so an action can outlive this object;
        // its handlers carry `this` and have to go first.
        g_signal_handlers_disconnect_by_data(action, this);
        g_object_unref(action);
    }
}

void WindowActions::offer(const Glib::RefPtr<Gio::ActionGroup>& group) {
    GActionGroup* source = raw(group);
    gchar** names = g_action_group_list_actions(source);
    for (gchar** name = names; name && *name; ++name) {
        if (forwarded_.contains(*name)) continue;
        if (g_action_map_lookup_action(window_, *name)) {
            g_warning("window action %s is taken; the feature's is not offered", *name);
            continue;
        }
        // The parameter type stays the source's, while the state comes as a new reference,
        // released below once the new action has taken its own.
        const GVariantType* parameter = g_action_group_get_action_parameter_type(source, *name);
        GVariant* state = g_action_group_get_action_state(source, *name);
        GSimpleAction* action = state ? g_simple_action_new_stateful(*name, parameter, state)
                                      : g_simple_action_new(*name, parameter);
        if (state) g_variant_unref(state);
        // Enabled once a current tab offers it.
        g_simple_action_set_enabled(action, false);
        g_signal_connect(action, "activate", G_CALLBACK(&WindowActions::activated), this);
        // With a handler connected, GSimpleAction no longer sets the requested state itself; the
        // state then changes through mirror().
        if (g_action_get_state_type(G_ACTION(action)))
            g_signal_connect(action, "change-state", G_CALLBACK(&WindowActions::stateAsked), this);
        g_action_map_add_action(window_, G_ACTION(action));
        forwarded_.emplace(*name, action);
        // A group of the current tab offered late shows at once.
        mirror(*name);
    }
    g_strfreev(names);
}

void WindowActions::follow(std::vector<Glib::RefPtr<Gio::ActionGroup>> groups) {
    // Must come before followed_ is replaced, as unfollow() finds the group of each handler id by
    // its place in the old vector.
    unfollow();
    followed_ = std::move(groups);
    const auto added = +[](GActionGroup*, const gchar* name, gpointer self) {
        static_cast<WindowActions*>(self)->mirror(name);
    };
    const auto enabledChanged = +[](GActionGroup*, const gchar* name, gboolean, gpointer self) {
        static_cast<WindowActions*>(self)->mirror(name);
    };
    const auto stateChanged = +[](GActionGroup*, const gchar* name, GVariant*, gpointer self) {
        static_cast<WindowActions*>(self)->mirror(name);
    };
    for (const auto& group : followed_) {
        // Each group adds exactly three ids, in group order: ids 0 to 2 belong to group 0, ids 3
        // to 5 to group 1. unfollow() divides by three, so a further signal here changes that
        // number too.
        followSignals_.push_back(g_signal_connect(raw(group), "action-enabled-changed", G_CALLBACK(enabledChanged), this));
        followSignals_.push_back(g_signal_connect(raw(group), "action-state-changed", G_CALLBACK(stateChanged), this));
        followSignals_.push_back(g_signal_connect(raw(group), "action-added", G_CALLBACK(added), this));
    }
    // Names that no new group has are refreshed as well, which disables them.
    for (const auto& [name, action] : forwarded_) mirror(name);
}

Gio::ActionGroup* WindowActions::owner(const std::string& name) const {
    for (const auto& group : followed_)
        if (g_action_group_has_action(raw(group), name.c_str())) return group.get();
    return nullptr;
}

void WindowActions::mirror(const std::string& name) {
    const auto forwarded = forwarded_.find(name);
    if (forwarded == forwarded_.end()) return;
    GSimpleAction* action = forwarded->second;
    auto* group = owner(name);
    GActionGroup* source = group ? G_ACTION_GROUP(group->gobj()) : nullptr;
    g_simple_action_set_enabled(action, source && g_action_group_get_action_enabled(source, name.c_str()));
    if (!source || !g_action_get_state_type(G_ACTION(action))) return;
    if (GVariant* state = g_action_group_get_action_state(source, name.c_str())) {
        // Setting a state of another type is an error in GIO, so a group whose state type differs
        // leaves the last state standing.
        if (g_variant_is_of_type(state, g_action_get_state_type(G_ACTION(action))))
            g_simple_action_set_state(action, state);
        g_variant_unref(state);
    }
}

void WindowActions::unfollow() {
    for (std::size_t i = 0; i < followSignals_.size(); ++i)
        g_signal_handler_disconnect(raw(followed_[i / 3]), followSignals_[i]);
    followSignals_.clear();
    followed_.clear();
}

void WindowActions::activated(GSimpleAction* action, void* parameter, void* self) {
    auto* actions = static_cast<WindowActions*>(self);
    const char* name = g_action_get_name(G_ACTION(action));
    if (auto* group = actions->owner(name))
        g_action_group_activate_action(G_ACTION_GROUP(group->gobj()), name, static_cast<GVariant*>(parameter));
}

// Only passes the request on; if the group takes it, its "action-state-changed" brings the new
// value back through mirror().
void WindowActions::stateAsked(GSimpleAction* action, void* value, void* self) {
    auto* actions = static_cast<WindowActions*>(self);
    const char* name = g_action_get_name(G_ACTION(action));
    if (auto* group = actions->owner(name))
        g_action_group_change_action_state(G_ACTION_GROUP(group->gobj()), name, static_cast<GVariant*>(value));
}

}  // namespace tovra

// WindowFeaturesTest.cpp - what the window gives its features, without a display: the kind
// table's refusals, and the window's actions acting on the current tab's and showing its state.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <giomm/init.h>
#include <giomm/simpleaction.h>
#include <giomm/simpleactiongroup.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "editor/WindowActions.hpp"
#include "editor/WindowKinds.hpp"
#include "web/PageKind.hpp"

namespace tovra {
namespace {

TEST(WindowKinds, RefusesKindsPagesDoNotPostAndSecondHandlers) {
    WindowKinds kinds;
    std::vector<std::string> heard;
    kinds.on(PageKind::findState, [&](const BridgeMessage& message) { heard.push_back(message.kind); });
    EXPECT_THROW(kinds.on(PageKind::findState, [](const BridgeMessage&) {}), std::invalid_argument);
    // A kind only ever sent to the page, or one off the list, cannot be named here at all.
    static_assert(!std::is_convertible_v<ToPageKind, FromPageKind>);
    static_assert(!std::is_constructible_v<FromPageKind, const char*>);

    BridgeMessage message{.kind = "find.state", .payload = nlohmann::json::object(), .reply = [](auto) {}};
    EXPECT_TRUE(kinds.dispatch(message));
    message.kind = "outline";
    EXPECT_FALSE(kinds.dispatch(message));
    EXPECT_EQ(heard, std::vector<std::string>{"find.state"});
}

struct Tab {
    Glib::RefPtr<Gio::SimpleActionGroup> group = Gio::SimpleActionGroup::create();
    Glib::RefPtr<Gio::SimpleAction> run, mark;
    int runs = 0;
    explicit Tab(bool enabled) {
        run = group->add_action("run", [this] { ++runs; });
        run->set_enabled(enabled);
        mark = group->add_action_bool("mark", false);
    }
};

TEST(WindowActions, ActOnTheCurrentTabAndShowItsState) {
    Gio::init();
    auto window = Gio::SimpleActionGroup::create();
    Tab first(true), second(false);
    {
        WindowActions actions(G_ACTION_MAP(window->gobj()));
        actions.offer(first.group);
        actions.offer(second.group);
        GActionGroup* win = G_ACTION_GROUP(window->gobj());
        ASSERT_TRUE(g_action_group_has_action(win, "run"));
        EXPECT_FALSE(g_action_group_get_action_enabled(win, "run")) << "no current tab yet";

        actions.follow({first.group});
        EXPECT_TRUE(g_action_group_get_action_enabled(win, "run"));
        g_action_group_activate_action(win, "run", nullptr);
        EXPECT_EQ(first.runs, 1);
        first.mark->change_state(true);
        GVariant* state = g_action_group_get_action_state(win, "mark");
        EXPECT_TRUE(g_variant_get_boolean(state));
        g_variant_unref(state);

        // Another tab: its states show, and the window's actions act on it alone.
        actions.follow({second.group});
        EXPECT_FALSE(g_action_group_get_action_enabled(win, "run"));
        state = g_action_group_get_action_state(win, "mark");
        EXPECT_FALSE(g_variant_get_boolean(state));
        g_variant_unref(state);
        second.run->set_enabled(true);
        EXPECT_TRUE(g_action_group_get_action_enabled(win, "run"));
        g_action_group_activate_action(win, "run", nullptr);
        EXPECT_EQ(second.runs, 1);
        EXPECT_EQ(first.runs, 1);
        // The first tab's changes no longer reach the window.
        first.run->set_enabled(false);
        EXPECT_TRUE(g_action_group_get_action_enabled(win, "run"));
    }
    // The tabs outlive the window's forwarding without a dangling handler.
    first.run->set_enabled(true);
}

}  // namespace
}  // namespace tovra

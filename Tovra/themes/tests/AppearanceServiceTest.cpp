// AppearanceServiceTest.cpp - the light or dark appearance against a stand-in settings portal
// on a private session bus, and the user's choice over it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "testing/FakePortalObject.hpp"
#include "testing/SettingsHarness.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"

using nlohmann::json;

namespace tovra {
namespace {

/// Iterates the default main context until `done` holds or a generous deadline passes.
bool pumpUntil(const std::function<bool()>& done) {
    // The condition is checked before the deadline, so one that already holds returns true without
    // a turn of the loop. The iterations do not block; the 1 ms sleep keeps the wait from
    // spinning.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

/// The desktop's settings portal, holding one colour scheme.
class FakeSettingsPortal {
public:
    explicit FakeSettingsPortal(guint32 scheme) : scheme_(scheme) {}

    void change(guint32 scheme) {
        // Stored before the signal goes out, so that a Read answered afterwards gives the same
        // value. The signal wraps the number in one variant, unlike the two of Read.
        scheme_ = scheme;
        portal_.emit("org.freedesktop.portal.Settings", "SettingChanged",
                     g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)));
    }

    // Method calls answered so far. The test uses it to show that later changes arrive by signal
    // and not by another Read.
    int reads = 0;

private:
    // Answers without looking at the method's name or arguments, which is enough because the
    // interface below declares no method but Read. The last argument is the pointer handed to
    // portal_.
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                     GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeSettingsPortal*>(data);
        ++self->reads;
        // The portal's Read wraps the value twice.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(self->scheme_))));
    }

    static constexpr GDBusInterfaceVTable kVtable = {&FakeSettingsPortal::call, nullptr, nullptr, {}};
    // Declared before portal_, so it is already set when portal_ is built with a pointer to this
    // object.
    guint32 scheme_;
    test::FakePortalObject portal_{R"xml(<node><interface name="org.freedesktop.portal.Settings">
            <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
              <arg type="v" direction="out"/></method>
            <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
            </interface></node>)xml",
                                   &kVtable, this};
};

json themeObject(const std::string& id, const std::string& page, const std::string& darkPage) {
    return json{{"id", id},
                {"page", {{"background", page}}},
                {"typography", {{"body", json::object()}}},
                {"dark", {{"page.background", darkPage}}}};
}

TEST(AppearanceService, FollowsThePortalUnlessTheUserChose) {
    test::SettingsHarness harness;
    auto& defaults = harness.defaults;
    FakeSettingsPortal portal(1);
    AppearanceService appearance(defaults);
    ThemeLibrary library(defaults, {themeObject("system", "#ffffff", "#1e1e1e"), themeObject("github", "#fefefe", "#0d1117")});
    defaults.set("theme", "github");
    int changes = 0;
    appearance.changed().connect([&] { ++changes; });
    // Nothing has come from the desktop yet, and without a value the appearance counts as light.
    EXPECT_FALSE(appearance.dark());

    appearance.start();
    // The portal's answer arrives through the main context, so the value is missing until the loop
    // has run. Scheme 1 gives dark and 2 gives light.
    ASSERT_TRUE(pumpUntil([&] { return appearance.desktopDark().has_value(); }));
    EXPECT_TRUE(appearance.dark());
    EXPECT_EQ(changes, 1);
    // The github theme has #fefefe for light and #0d1117 under its dark page.background key, so
    // this value shows that the chosen theme and the dark appearance both came through.
    EXPECT_EQ(library.showing(appearance.dark()).background().resolve(appearance.dark()).hex(), "#0d1117");

    portal.change(2);
    // An empty optional does not equal false, so the wait ends on a value that has arrived and not
    // on a missing one.
    ASSERT_TRUE(pumpUntil([&] { return appearance.desktopDark() == false; }));
    EXPECT_FALSE(appearance.dark());
    EXPECT_EQ(changes, 2);

    // The user's choice wins over the desktop's, and its change is a change too.
    defaults.set("appAppearance", "dark");
    EXPECT_TRUE(appearance.dark());
    EXPECT_EQ(changes, 3);
    // The desktop is followed even while the user's choice hides it. Its value turns dark here,
    // "light" still wins below, and going back to "system" shows dark at once without a new Read.
    portal.change(1);
    ASSERT_TRUE(pumpUntil([&] { return appearance.desktopDark() == true; }));
    defaults.set("appAppearance", "light");
    EXPECT_FALSE(appearance.dark());
    defaults.set("appAppearance", "system");
    EXPECT_TRUE(appearance.dark());
    EXPECT_EQ(portal.reads, 1);
}

}  // namespace
}  // namespace tovra

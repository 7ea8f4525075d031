// GlobalHotKeyTest.cpp - the hot key under a private X server, pressed from outside with xdotool,
// and through a stand-in desktop portal on a private session bus.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/GlobalHotKey.hpp"
#include "testing/FakePortalObject.hpp"
#include "testing/MainLoop.hpp"

// Last: Xlib's macros (Status, None, Bool) would spoil the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tovra;
using namespace tovra::test;

namespace {

using Registration = GlobalHotKey::Registration;

// Drives GlobalHotKey through its two backends, one at a time, chosen by the x11 and portal
// options. For X11, press() runs xdotool, a separate client, and returns true only if it exits
// with 0; a second Xlib connection plays a rival that holds the chord. For the portal, FakePortal
// answers the D-Bus calls and sends activations. Presses and portal answers arrive through the
// main loop, so the tests pump it before they look at the counters.
bool press(const char* chord) {
    const std::string command = std::string(TOVRA_XDOTOOL) + " key " + chord;
    return std::system(command.c_str()) == 0;
}

class HotKeyTest : public ::testing::Test {
protected:
    // Once for the suite, before a test body creates a GlobalHotKey.
    static void SetUpTestSuite() { gtk_init(); }
};

TEST_F(HotKeyTest, PressesFromAnotherClientReachUsWhateverTheLockKeys) {
    int presses = 0, changes = 0;
    GlobalHotKey key({}, [&] { ++presses; }, [&] { ++changes; }, {.x11 = true, .portal = false});
    key.setEnabled(true);
    ASSERT_EQ(key.registration(), Registration::registered);
    // No pumping comes before this: with X11 the change is reported during setEnabled().
    EXPECT_EQ(changes, 1);

    ASSERT_TRUE(press("ctrl+alt+n"));
    ASSERT_TRUE(pumpUntil([&] { return presses == 1; }));
    // Caps Lock on: the same chord still counts; Ctrl+N alone is not ours.
    ASSERT_TRUE(press("Caps_Lock ctrl+alt+n Caps_Lock"));
    ASSERT_TRUE(pumpUntil([&] { return presses == 2; }));
    // The first chord lacks Alt and the second adds Shift, so neither may count.
    ASSERT_TRUE(press("ctrl+n shift+ctrl+alt+n"));
    // That nothing arrives can only be shown by giving it time to arrive.
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(presses, 2);

    key.setEnabled(false);
    EXPECT_EQ(key.registration(), Registration::off);
    ASSERT_TRUE(press("ctrl+alt+n"));
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(presses, 2) << "the grab went with the setting";
}

TEST_F(HotKeyTest, AChordAnotherClientHoldsIsRefusedUntilItLetsGo) {
    // Another client on the same display takes Ctrl+Alt+N first.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const KeyCode n = XKeysymToKeycode(other, XK_n);
    // Mod1 is Alt here. The grab names just this modifier state, without Caps Lock or other lock
    // bits, and that one conflict is enough for a refusal.
    XGrabKey(other, n, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    // Xlib buffers requests. Without waiting for the server here, the hot key could grab the chord
    // first and the test would fail.
    XSync(other, False);

    int presses = 0;
    GlobalHotKey key({}, [&] { ++presses; }, {}, {.x11 = true, .portal = false});
    key.setEnabled(true);
    EXPECT_EQ(key.registration(), Registration::refused);
    EXPECT_FALSE(key.registered());

    XUngrabKey(other, n, ControlMask | Mod1Mask, DefaultRootWindow(other));
    XCloseDisplay(other);
    // Called without switching off in between, so a repeated true after a refusal has to grab
    // again.
    key.setEnabled(true);
    EXPECT_EQ(key.registration(), Registration::registered) << "asking again tries again";
    ASSERT_TRUE(press("ctrl+alt+n"));
    ASSERT_TRUE(pumpUntil([&] { return presses == 1; }));
}

// A desktop portal with global shortcuts, on its own connection to the private session bus.
class FakePortal {
public:
    // refuse affects only BindShortcuts; CreateSession succeeds either way.
    explicit FakePortal(bool refuse) : refuse_(refuse) {}

    void activate(const char* id) {
        // The null gives an empty dictionary. The cast matters: "t" reads 64 bits from the
        // variable arguments, and a plain 0 is an int.
        portal_.emit("org.freedesktop.portal.GlobalShortcuts", "Activated",
                     g_variant_new("(osta{sv})", kSession, id, guint64(0), nullptr));
    }

    // The preferred trigger from the latest BindShortcuts, empty before one has come.
    std::string trigger;
    bool closed = false;
    // Handed out by CreateSession and repeated in Activated, so that both name the same session.
    static constexpr const char* kSession = "/org/freedesktop/portal/desktop/session/test/s1";

private:
    // Serves both methods in the portal's two steps: the reply carries only a request path, and
    // the outcome follows as a Response signal on that path.
    static void call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        // The options come last in both methods: index 0 of one argument for CreateSession, index
        // 3 of four for BindShortcuts.
        GVariant* options = g_variant_get_child_value(parameters, g_variant_n_children(parameters) - 1);
        const gchar* token = "t";
        // "&s" borrows the text from options, so token is used up in the path before options is
        // released.
        g_variant_lookup(options, "handle_token", "&s", &token);
        // The path holds the caller's unique name without its colon and with dots replaced:
        // ":1.42" becomes "1_42". A client can thus work out the path and subscribe before it
        // calls.
        std::string escaped = sender + 1;
        for (auto& c : escaped)
            if (c == '.') c = '_';
        const std::string request = "/org/freedesktop/portal/desktop/request/" + escaped + "/" + token;
        g_variant_unref(options);
        // Sent before the signal, so the caller has its reply when the outcome arrives.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));

        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        guint32 code = 0;
        if (std::string_view(method) == "CreateSession") {
            g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_object_path(kSession));
        } else {
            // Argument 1 is an array of (id, properties) pairs; only the first shortcut's
            // properties are read.
            GVariant* shortcuts = g_variant_get_child_value(parameters, 1);
            GVariant* first = g_variant_get_child_value(shortcuts, 0);
            GVariant* properties = g_variant_get_child_value(first, 1);
            const gchar* preferred = "";
            g_variant_lookup(properties, "preferred_trigger", "&s", &preferred);
            // Copied into the string before the variant that owns the text is released.
            self->trigger = preferred;
            g_variant_unref(properties);
            g_variant_unref(first);
            g_variant_unref(shortcuts);
            code = self->refuse_ ? 1 : 0;
        }
        // Addressed to the caller alone, not broadcast. Building the value also uses up the
        // results builder.
        g_dbus_connection_emit_signal(bus, sender, request.c_str(), "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(ua{sv})", code, &results), nullptr);
    }

    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                              gpointer) {
        // The interface declares a single property, version, so the name needs no check.
        return g_variant_new_uint32(1);
    }

    static constexpr GDBusInterfaceVTable kVtable = {&FakePortal::call, &FakePortal::property, nullptr, {}};
    bool refuse_;
    // Declared last, so the fields call() uses exist before `this` is handed over and outlive this
    // object.
    FakePortalObject portal_{R"xml(<node><interface name="org.freedesktop.portal.GlobalShortcuts">
            <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
            <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
              <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
            <signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
            <property name="version" type="u" access="read"/></interface></node>)xml",
                             &kVtable, this};
};

TEST_F(HotKeyTest, ThePortalBindsTheChordAndReportsItsActivations) {
    FakePortal portal(false);
    int presses = 0;
    GlobalHotKey key({}, [&] { ++presses; }, {}, {.x11 = false, .portal = true});
    key.setEnabled(true);
    // The answers need the main loop, which has not run since the call.
    EXPECT_EQ(key.registration(), Registration::pending);
    ASSERT_TRUE(pumpUntil([&] { return key.registration() != Registration::pending; }));
    EXPECT_EQ(key.registration(), Registration::registered);
    EXPECT_EQ(portal.trigger, "CTRL+ALT+n");

    // The foreign id goes first. Were it counted, the wait would end on it and the real activation
    // would make a second press during the pumping that follows.
    portal.activate("another-shortcut");
    portal.activate("quick-note");
    ASSERT_TRUE(pumpUntil([&] { return presses == 1; }));
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(presses, 1);
    key.setEnabled(false);
    portal.activate("quick-note");
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(presses, 1);
}

TEST_F(HotKeyTest, APortalThatRefusesOrNoneAtAllLeavesNoHotKey) {
    {
        // The scope ends the fake portal, so the next key finds none on the bus; the key here,
        // declared later, goes first.
        FakePortal portal(true);
        GlobalHotKey key({}, [] {}, {}, {.x11 = false, .portal = true});
        key.setEnabled(true);
        ASSERT_TRUE(pumpUntil([&] { return key.registration() != Registration::pending; }));
        EXPECT_EQ(key.registration(), Registration::refused);
    }
    GlobalHotKey key({}, [] {}, {}, {.x11 = false, .portal = true});
    key.setEnabled(true);
    ASSERT_TRUE(pumpUntil([&] { return key.registration() != Registration::pending; }));
    EXPECT_EQ(key.registration(), Registration::unavailable);
    GlobalHotKey neither({}, [] {}, {}, {.x11 = false, .portal = false});
    neither.setEnabled(true);
    // With both backends off there is nobody to ask, so the result stands without pumping.
    EXPECT_EQ(neither.registration(), Registration::unavailable);
}

}  // namespace

// GlobalHotKey+Portal.cpp - the chord through the desktop portal's global shortcuts: a session,
// one shortcut bound in it, and its Activated signal. Each request's answer comes as a Response
// signal on a request object whose path we know before asking.
#include <gio/gio.h>

#include <algorithm>
#include <atomic>

#include "platform/GlobalHotKey.hpp"
#include "platform/SessionBus.hpp"
#include "platform/WeakClosure.hpp"

namespace tovra {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kShortcutId = "quick-note";

// The counter keeps tokens distinct within the process ("tovra1", then "tovra2"). Request paths
// are built from them, so a repeated token would let one request take another's Response.
std::string nextToken() {
    static std::atomic<unsigned> counter{0};
    return "tovra" + std::to_string(++counter);
}

// The trigger as the shortcuts specification spells it: "CTRL+ALT+n".
std::string trigger(const GlobalHotKey::Chord& chord) {
    std::string out;
    if (chord.control) out += "CTRL+";
    if (chord.alt) out += "ALT+";
    return out + chord.key;
}

// A PortalGrab holds the lasting strong reference, while bus callbacks hold weak ones and lock
// them only as they run. Dropping the grab therefore ends the session, and answers that come later
// find nothing to act on.
struct PortalState : std::enable_shared_from_this<PortalState> {
    GDBusConnection* bus = nullptr;
    GCancellable* cancel = g_cancellable_new();
    std::string session;
    guint responseWatch = 0;
    guint activatedWatch = 0;
    GlobalHotKey::Chord chord;
    std::function<void()> pressed;
    std::function<void(GlobalHotKey::Registration)> answered;

    // Calls under way are cancelled first, then the subscriptions go while the connection is still
    // held. `bus` is null when the grab is dropped before the session bus answered, and then there
    // is nothing else to undo.
    ~PortalState() {
        g_cancellable_cancel(cancel);
        if (bus) {
            unwatch();
            if (activatedWatch) g_dbus_connection_signal_unsubscribe(bus, activatedWatch);
            // The portal drops the shortcut with its session.
            if (!session.empty())
                g_dbus_connection_call(bus, kPortal, session.c_str(), "org.freedesktop.portal.Session", "Close",
                                       nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_object_unref(cancel);
    }

    // Zero means no subscription, so this may run repeatedly, and also before `bus` is set.
    void unwatch() {
        if (responseWatch) g_dbus_connection_signal_unsubscribe(bus, responseWatch);
        responseWatch = 0;
    }

    // Ends the wait for a Response but leaves the Activated subscription alone, since a registered
    // chord needs it for its presses.
    void finish(GlobalHotKey::Registration status) {
        unwatch();
        if (answered) answered(status);
    }

    // The path of the request the portal makes for `token`.
    std::string requestPath(const std::string& token) const {
        // A unique name starts with a colon, which is skipped, and its dots may not stand in an
        // object path. For the name ":1.42" and token "tovra3" the path ends in
        // "/request/1_42/tovra3".
        std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
        std::replace(sender.begin(), sender.end(), '.', '_');
        return std::string(kPortalPath) + "/request/" + sender + "/" + token;
    }
};

using Weak = std::weak_ptr<PortalState>;
using WeakData = WeakClosure<PortalState>;

// Asks `method` of the portal and runs `then` with the Response's code and results.
void request(PortalState& self, const char* method, GVariant* parameters, const std::string& token,
             void (*then)(PortalState&, guint32, GVariant*)) {
    const auto state = self.shared_from_this();
    // There is one Response watch at a time: the steps run one after another, and each new request
    // replaces the watch of the one before.
    state->unwatch();
    struct Pending {
        Weak state;
        void (*then)(PortalState&, guint32, GVariant*);
    };
    // Subscribed before the method is called, so that a quick Response is not missed. `token` must
    // be the handle_token inside `parameters`, or the path watched here is not the one that
    // answers.
    state->responseWatch = g_dbus_connection_signal_subscribe(
        state->bus, kPortal, "org.freedesktop.portal.Request", "Response", state->requestPath(token).c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            auto* pending = static_cast<Pending*>(data);
            const auto state = pending->state.lock();
            // The locked pointer keeps the state alive through `then`, even if the owner drops the
            // grab in its answer. The type is checked first because g_variant_get needs a value
            // that fits its format.
            if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
            guint32 code = 2;
            GVariant* results = nullptr;
            g_variant_get(parameters, "(u@a{sv})", &code, &results);
            // `then` may start the next request, which drops this very subscription, so `pending`
            // is not touched afterwards. `results` is a reference of our own and is released
            // below.
            pending->then(*state, code, results);
            g_variant_unref(results);
        },
        new Pending{state, then}, [](gpointer data) { delete static_cast<Pending*>(data); });
    // The answer comes as the Response; a call that fails has none.
    callBus(state->bus, kPortal, kPortalPath, kShortcuts, method, parameters, state->cancel,
            [weak = Weak(state)](GVariant* reply, const char*) {
                const auto state = weak.lock();
                if (state && !reply) state->finish(GlobalHotKey::Registration::refused);
            });
}

// Code 0 means success; any other code, such as 1 when the user cancels, counts as a refusal.
void bound(PortalState& state, guint32 code, GVariant*) {
    state.finish(code == 0 ? GlobalHotKey::Registration::registered : GlobalHotKey::Registration::refused);
}

// Needs `session` to be set already. Activated is subscribed before the shortcut is bound, so a
// press right after binding is not lost.
void bindShortcut(PortalState& state) {
    state.activatedWatch = g_dbus_connection_signal_subscribe(
        state.bus, kPortal, kShortcuts, "Activated", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
            const auto state = WeakData::lock(data);
            if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
            const gchar* session = nullptr;
            const gchar* id = nullptr;
            // Both strings are borrowed from `parameters` and are valid only during this callback.
            g_variant_get_child(parameters, 0, "&o", &session);
            g_variant_get_child(parameters, 1, "&s", &id);
            // The signal comes from the portal's one shared path, so the session and the id are
            // both compared before a press counts as ours.
            if (state->session == session && std::string_view(id) == kShortcutId && state->pressed) state->pressed();
        },
        WeakData::make(state.weak_from_this()), WeakData::free);

    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string("New Quick Note"));
    // Only a preference: the portal or the user may settle on another trigger.
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(trigger(state.chord).c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    // Adding `properties` through the format string consumes that builder, so it is neither ended
    // nor cleared here. The same holds for `shortcuts` and `options` below.
    g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &properties);
    const auto token = nextToken();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request(state, "BindShortcuts",
            g_variant_new("(oa(sa{sv})sa{sv})", state.session.c_str(), &shortcuts, "", &options), token, bound);
}

// The results are looked up only when the code is 0, and the path check runs only once a lookup
// has filled `session`, so it never sees null.
void sessionMade(PortalState& state, guint32 code, GVariant* results) {
    const gchar* session = nullptr;
    // Older portals answer the handle as a string, newer ones as an object path.
    if (code != 0 || (!g_variant_lookup(results, "session_handle", "&s", &session) &&
                      !g_variant_lookup(results, "session_handle", "&o", &session)) ||
        !g_variant_is_object_path(session)) {
        state.finish(GlobalHotKey::Registration::refused);
        return;
    }
    // Copied, because the looked-up string belongs to `results`, which is released after this
    // returns.
    state.session = session;
    bindShortcut(state);
}

// A portal without global shortcuts has no version for them; one that has them gets a session.
void openSession(PortalState& self) {
    // Only whether a reply comes matters; the version itself is not read. A failure here gives
    // unavailable, whereas failures in the later steps give refused.
    callBus(self.bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", kShortcuts, "version"), self.cancel,
            [weak = self.weak_from_this()](GVariant* reply, const char*) {
                const auto state = weak.lock();
                if (!state) return;
                if (!reply) {
                    state->finish(GlobalHotKey::Registration::unavailable);
                    return;
                }
                // This token names the request and is used again for the watch below; the session
                // gets a separate one.
                const auto token = nextToken();
                GVariantBuilder options;
                g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
                g_variant_builder_add(&options, "{sv}", "session_handle_token",
                                      g_variant_new_string(nextToken().c_str()));
                request(*state, "CreateSession", g_variant_new("(a{sv})", &options), token, sessionMade);
            });
}

}  // namespace

class PortalGrab final : public GlobalHotKey::Grab {
public:
    explicit PortalGrab(std::shared_ptr<PortalState> state) : state_(std::move(state)) {}
    std::shared_ptr<PortalState> state_;
};

std::unique_ptr<GlobalHotKey::Grab> GlobalHotKey::grabPortal(const Chord& chord, std::function<void()> pressed,
                                                             std::function<void(Registration)> answered) {
    auto state = std::make_shared<PortalState>();
    state->chord = chord;
    state->pressed = std::move(pressed);
    state->answered = std::move(answered);
    // The callback owns the connection it receives: the state keeps it until its destructor, or it
    // is released here if the grab has already gone.
    getSessionBus(state->cancel, [weak = Weak(state)](GDBusConnection* bus, const char*) {
        const auto state = weak.lock();
        if (!bus) {
            if (state) state->finish(Registration::unavailable);
            return;
        }
        if (!state) {
            g_object_unref(bus);
            return;
        }
        state->bus = bus;
        openSession(*state);
    });
    // The grab is returned whether or not the portal can serve it; the outcome comes only through
    // `answered`.
    return std::make_unique<PortalGrab>(std::move(state));
}

}  // namespace tovra

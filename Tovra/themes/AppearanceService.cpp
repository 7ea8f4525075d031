// AppearanceService.cpp
#include "themes/AppearanceService.hpp"

#include <gio/gio.h>

#include <cstring>

#include "platform/SessionBus.hpp"
#include "settings/Defaults.hpp"
#include "settings/Prefs.hpp"

namespace tovra {

namespace {

// Combines two inputs, the stored preference and the last known desktop scheme, into one
// dark-or-light answer, and emits changed_ when that answer flips. start() obtains the session
// bus, subscribes to the portal's signal and then reads the current value; if the bus or the read
// fails, portalMissing() turns to GNOME's settings. Desktop answers pass through setDesktopDark()
// and store changes go straight to recheck(), which compares dark() with lastDark_.
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr const char* kGnomeSchema = "org.gnome.desktop.interface";

/// The portal's colour scheme, unwrapped from its variants: 1 prefers dark.
std::optional<bool> schemeIsDark(GVariant* value) {
    // Taking a reference of its own lets the loop drop one per layer while the caller's stays
    // untouched. A Read reply of a variant in a variant around uint32 1 takes two passes; the
    // signal's value, already unboxed by "v", takes none.
    GVariant* inner = value ? g_variant_ref(value) : nullptr;
    while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    std::optional<bool> dark;
    // 0 and 2 give false, while another type gives nothing, so an unreadable answer is not taken
    // for light.
    if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) dark = g_variant_get_uint32(inner) == 1;
    if (inner) g_variant_unref(inner);
    return dark;
}

/// GNOME's interface settings when their schema has the key; null elsewhere.
GSettings* gnomeInterface() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kGnomeSchema, TRUE) : nullptr;
    if (!schema) return nullptr;
    // g_settings_new() aborts the process on a schema that is not installed, and reading an absent
    // key aborts too, so both are looked up first.
    const bool hasKey = g_settings_schema_has_key(schema, kKey);
    g_settings_schema_unref(schema);
    return hasKey ? g_settings_new(kGnomeSchema) : nullptr;
}

}  // namespace

AppearanceService::AppearanceService(Defaults& defaults) : defaults_(defaults) {
    // Set before anything can call recheck(), so the first comparison is against the real starting
    // state.
    lastDark_ = dark();
    storeChanges_ = defaults_.signalChanged().connect([this] { recheck(); });
}

AppearanceService::~AppearanceService() {
    storeChanges_.disconnect();
    // The pending bus calls capture a bare `this`, so they are cancelled before the members go.
    if (cancel_) {
        g_cancellable_cancel(cancel_);
        g_object_unref(cancel_);
    }
    if (bus_) {
        if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
    if (gnome_) {
        g_signal_handler_disconnect(gnome_, gnomeHandler_);
        g_object_unref(gnome_);
    }
}

bool AppearanceService::dark() const {
    switch (Prefs::appearance(defaults_)) {
        case Appearance::Light: return false;
        case Appearance::Dark: return true;
        case Appearance::System: break;
    }
    // Reached for System alone; an unknown desktop counts as light.
    return desktopDark_.value_or(false);
}

void AppearanceService::start() {
    // cancel_ doubles as the mark that start() has run, so a second call does not subscribe twice.
    if (cancel_) return;
    cancel_ = g_cancellable_new();
    getSessionBus(cancel_, [this](GDBusConnection* bus, const char*) {
        if (!bus) {
            portalMissing();
            return;
        }
        // The destructor unrefs this pointer, so the reference handed to the callback becomes the
        // object's own.
        bus_ = bus;
        // Subscribing before the Read leaves no gap in which a change could go unnoticed.
        subscription_ = g_dbus_connection_signal_subscribe(
            bus_, kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
                const gchar* space = nullptr;
                const gchar* key = nullptr;
                GVariant* value = nullptr;
                // The "&s" strings are borrowed from `parameters`, but "v" yields a new reference,
                // released below.
                g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
                if (std::strcmp(space, kNamespace) == 0 && std::strcmp(key, kKey) == 0)
                    static_cast<AppearanceService*>(data)->portalAnswered(value);
                g_variant_unref(value);
            },
            this, nullptr);
        callBus(bus_, kPortal, kPortalPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey), cancel_,
                [this](GVariant* reply, const char*) {
                    if (!reply) {
                        portalMissing();
                        return;
                    }
                    GVariant* value = g_variant_get_child_value(reply, 0);
                    portalAnswered(value);
                    g_variant_unref(value);
                });
    });
}

void AppearanceService::portalAnswered(GVariant* value) {
    if (const auto dark = schemeIsDark(value)) setDesktopDark(dark);
}

void AppearanceService::portalMissing() {
    // A second failure must not connect a second handler; without the schema gnome_ stays null.
    if (gnome_ || !(gnome_ = gnomeInterface())) return;
    gnomeHandler_ = g_signal_connect_swapped(gnome_, "changed::color-scheme",
                                             G_CALLBACK(+[](AppearanceService* self) { self->readGnome(); }), this);
    // GSettings promises "changed" only for keys read while a handler is connected, so this read
    // must follow the connect.
    readGnome();
}

void AppearanceService::readGnome() {
    gchar* scheme = g_settings_get_string(gnome_, kKey);
    setDesktopDark(std::strcmp(scheme, "prefer-dark") == 0);
    g_free(scheme);
}

void AppearanceService::setDesktopDark(std::optional<bool> dark) {
    desktopDark_ = dark;
    recheck();
}

void AppearanceService::recheck() {
    const bool now = dark();
    if (now == lastDark_) return;
    // Stored before emitting, so a handler that leads back here compares against the new state and
    // does not emit again.
    lastDark_ = now;
    changed_.emit();
}

}  // namespace tovra

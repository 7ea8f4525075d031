// SessionBus.cpp
#include "platform/SessionBus.hpp"

#include <gio/gio.h>

#include <memory>

namespace tovra {

// Wraps two asynchronous GIO operations, getting the session bus and calling a method on it, so
// that each reports to a std::function. The function is moved to the heap to pass through GLib's
// data pointer, and a unique_ptr in the completion lambda frees it on each path. It receives a
// result or an error message, but after a cancellation it is not called at all, so cleanup cannot
// depend on it.
void getSessionBus(GCancellable* cancel, std::function<void(GDBusConnection*, const char*)> done) {
    using Done = std::function<void(GDBusConnection*, const char*)>;
    g_bus_get(
        G_BUS_TYPE_SESSION, cancel,
        [](GObject*, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Done> done(static_cast<Done*>(data));
            GError* error = nullptr;
            GDBusConnection* bus = g_bus_get_finish(result, &error);
            if (bus) {
                (*done)(bus, nullptr);
                return;
            }
            // The message belongs to error, which is freed next; done must copy it to keep it.
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) (*done)(nullptr, error->message);
            g_error_free(error);
        },
        new Done(std::move(done)));
}

void callBus(GDBusConnection* bus, const char* service, const char* path, const char* interface, const char* method,
             GVariant* parameters, GCancellable* cancel, std::function<void(GVariant*, const char*)> done) {
    using Done = std::function<void(GVariant*, const char*)>;
    g_dbus_connection_call(
        bus, service, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Done> done(static_cast<Done*>(data));
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) {
                (*done)(reply, nullptr);
                // The reply is released once done returns, so a callback that keeps it needs its
                // own reference.
                g_variant_unref(reply);
                return;
            }
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) (*done)(nullptr, error->message);
            g_error_free(error);
        },
        new Done(std::move(done)));
}

}  // namespace tovra

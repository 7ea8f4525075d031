// SessionBus.cpp
#include "platform/SessionBus.hpp"

#include <gio/gio.h>

#include <memory>

namespace tovra {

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
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) (*done)(nullptr, error->message);
            g_error_free(error);
        },
        new Done(std::move(done)));
}

}  // namespace tovra

// SessionBus.hpp - the session bus, asked for without blocking the main loop.
#pragma once

#include <functional>

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace tovra {

/// Asks for the session bus. `done` runs later, from the main loop, with the connection (a
/// reference the callee keeps or releases) or with null and the reason; it does not run once
/// `cancel` is cancelled.
void getSessionBus(GCancellable* cancel, std::function<void(GDBusConnection* bus, const char* error)> done);

/// Calls `method` of `interface` at `path` of `service` with `parameters` (a floating value
/// taken over), without blocking. `done` runs later, from the main loop, with the reply (valid
/// during the call) or with null and the reason; it does not run once `cancel` is cancelled.
void callBus(GDBusConnection* bus, const char* service, const char* path, const char* interface, const char* method,
             GVariant* parameters, GCancellable* cancel, std::function<void(GVariant* reply, const char* error)> done);

}  // namespace tovra

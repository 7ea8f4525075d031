// SessionBus.hpp - the session bus, asked for without blocking the main loop.
#pragma once

#include <functional>

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;

namespace tovra {

/// Asks for the session bus. `done` runs later, from the main loop, with the connection (a
/// reference the callee keeps or releases) or with null and the reason; it does not run once
/// `cancel` is cancelled.
void getSessionBus(GCancellable* cancel, std::function<void(GDBusConnection* bus, const char* error)> done);

}  // namespace tovra

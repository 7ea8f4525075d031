// TestSessionBus.hpp - a session bus of the test's own.
#pragma once

#include <gio/gio.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

#include "testing/TestEnv.hpp"

namespace tovra::test {

/// A dbus-daemon of the test's own is the session bus while this lives. GLib's test bus unsets
/// DISPLAY and XDG_RUNTIME_DIR when it comes up and when it goes down; a web process started
/// meanwhile (a pool refilling its spare) then reaches no display and takes the test down, so
/// both are put back at once, and every variable the bus touched is as before once it is gone.
class TestSessionBus {
public:
    TestSessionBus() {
        g_test_dbus_up(bus_);
        for (const auto& [name, value] : {std::pair{"DISPLAY", display_}, std::pair{"XDG_RUNTIME_DIR", runtime_}})
            if (value) ::setenv(name, value->c_str(), 1);
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    ~TestSessionBus() {
        if (connection_) g_object_unref(connection_);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }
    TestSessionBus(const TestSessionBus&) = delete;
    TestSessionBus& operator=(const TestSessionBus&) = delete;

    GDBusConnection* connection() const { return connection_; }

private:
    static std::optional<std::string> current(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::optional<std::string> display_ = current("DISPLAY");
    std::optional<std::string> runtime_ = current("XDG_RUNTIME_DIR");
    // Destroyed after the bus went down, so they restore what it unset.
    EnvGuard displayGuard_{"DISPLAY", display_};
    EnvGuard runtimeGuard_{"XDG_RUNTIME_DIR", runtime_};
    EnvGuard addressGuard_{"DBUS_SESSION_BUS_ADDRESS", current("DBUS_SESSION_BUS_ADDRESS")};
    EnvGuard starterGuard_{"DBUS_STARTER_ADDRESS", current("DBUS_STARTER_ADDRESS")};
    EnvGuard starterTypeGuard_{"DBUS_STARTER_BUS_TYPE", current("DBUS_STARTER_BUS_TYPE")};
    GTestDBus* bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    GDBusConnection* connection_ = nullptr;
};

}  // namespace tovra::test

// FakePortalObject.hpp - a stand-in desktop portal object on its own connection to the
// private session bus: the portal's well-known name and object path, one interface whose calls
// and properties go to the handlers given.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace tovra::test {

class FakePortalObject {
public:
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";

    /// `xml`: a node with one interface; `vtable` and `data` as for
    /// g_dbus_connection_register_object.
    FakePortalObject(const char* xml, const GDBusInterfaceVTable* vtable, gpointer data) {
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        bus_ = g_dbus_connection_new_for_address_sync(
            address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(address);
        EXPECT_NE(bus_, nullptr) << (error ? error->message : "");
        info_ = g_dbus_node_info_new_for_xml(xml, &error);
        EXPECT_NE(info_, nullptr) << (error ? error->message : "");
        g_dbus_connection_register_object(bus_, kPath, info_->interfaces[0], vtable, data, nullptr, &error);
        GVariant* reply = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            &error);
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
    }
    ~FakePortalObject() {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        g_dbus_node_info_unref(info_);
    }
    FakePortalObject(const FakePortalObject&) = delete;
    FakePortalObject& operator=(const FakePortalObject&) = delete;

    /// Emits `signal` of `interface` from the portal's object, to `destination` or everyone.
    void emit(const char* interface, const char* signal, GVariant* parameters, const char* destination = nullptr,
              const char* path = kPath) {
        g_dbus_connection_emit_signal(bus_, destination, path, interface, signal, parameters, nullptr);
    }

private:
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
};

}  // namespace tovra::test

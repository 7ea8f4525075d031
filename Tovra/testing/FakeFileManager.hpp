// FakeFileManager.hpp - a stand-in desktop file manager on a test's session bus.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace tovra::test {

/// org.freedesktop.FileManager1 on the test's own bus: keeps the URIs it was asked to show.
class FakeFileManager {
public:
    // The connection is borrowed: no reference is taken, and the destructor still uses it, so it
    // has to outlive this object.
    explicit FakeFileManager(GDBusConnection* bus) : bus_(bus) {
        static const char* xml =
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
                // The callback captures nothing, as a C function pointer requires; the instance
                // arrives through the user data given at registration.
                auto& self = *static_cast<FakeFileManager*>(data);
                GVariantIter* uris = nullptr;
                const gchar* startup = nullptr;
                // "as" allocates an iterator that must be freed, while "&s" only borrows from
                // `parameters`. The second argument is unpacked to match the signature and then
                // ignored.
                g_variant_get(parameters, "(as&s)", &uris, &startup);
                const gchar* uri = nullptr;
                while (g_variant_iter_next(uris, "&s", &uri)) self.shown.emplace_back(uri);
                g_variant_iter_free(uris);
                // An empty reply ends the call; without it the caller would wait until its
                // timeout.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info_->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
        // The name is requested asynchronously, after the object is already exported, so whoever
        // sees the name owned also finds the object there.
        owner_ = g_bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              nullptr, nullptr, nullptr, nullptr);
    }
    ~FakeFileManager() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, object_);
        g_dbus_node_info_unref(info_);
    }
    std::vector<std::string> shown;

private:
    GDBusConnection* bus_;
    GDBusNodeInfo* info_;
    guint object_ = 0;
    guint owner_ = 0;
};

}  // namespace tovra::test

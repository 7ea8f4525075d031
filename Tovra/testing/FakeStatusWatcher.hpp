// FakeStatusWatcher.hpp - the desktop's side of a panel item on a private session bus: a
// StatusNotifierWatcher that keeps what registers, and the panel that reads an item's menu and
// clicks it, on a connection of its own.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "testing/MainLoop.hpp"

namespace tovra::test {

// Plays the desktop's two roles towards a panel item over one private bus connection. As the
// watcher it exports an object whose handler stores each service name sent to it; construction
// only exports that object, and `own` must run before callers reach it by its well-known name. As
// the panel it reads properties, lists the menu and sends clicks, all through the public `call`,
// which keeps the main loop turning because the item answers on the same thread. Questions to the
// bus daemon block instead, since the daemon answers from another process.
inline GDBusConnection* ownConnection() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    return bus;
}

class FakeWatcher {
public:
    FakeWatcher() : bus_(ownConnection()) {
        info_ = g_dbus_node_info_new_for_xml(R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
            <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
            </interface></node>)xml",
                                             nullptr);
        // `call` is overloaded; the type of the vtable's field selects the static handler, not the
        // member that sends calls.
        static const GDBusInterfaceVTable vtable = {&FakeWatcher::call, nullptr, nullptr, {}};
        g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable, this, nullptr,
                                          nullptr);
    }

    ~FakeWatcher() {
        // Closing the connection makes the bus release the name and ends the export, so neither
        // needs its own step. It comes first because the handler holds a raw pointer to this
        // object.
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
        g_dbus_node_info_unref(info_);
    }

    void own() { callBus("RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u)); }

    // False also covers a failed call, since `owned` then keeps its initial value.
    bool nameHasOwner(const std::string& name) {
        GVariant* reply = callBus("NameHasOwner", g_variant_new("(s)", name.c_str()));
        gboolean owned = FALSE;
        if (reply) g_variant_get(reply, "(b)", &owned);
        if (reply) g_variant_unref(reply);
        return owned;
    }

    // The item answers from this thread's main loop, so the call turns it while it waits.
    GVariant* call(const std::string& service, const char* path, const char* interface, const char* method,
                   GVariant* parameters) {
        // `done` is separate from `reply` because a failed call also finishes, with a null reply.
        struct Answer {
            bool done = false;
            GVariant* reply = nullptr;
        } answer;
        // The timeout is 5000 ms. An error or timeout yields null, and otherwise the caller owns
        // the reply and must unref it.
        g_dbus_connection_call(
            bus_, service.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* answer = static_cast<Answer*>(data);
                answer->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                answer->done = true;
            },
            &answer);
        pumpUntil([&] { return answer.done; });
        return answer.reply;
    }

    std::string itemProperty(const std::string& service, const char* name) {
        GVariant* reply = call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (!reply) return "(none)";
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        // Strings and object paths come back bare, other types as GVariant text, so a boolean
        // reads "true". The text is copied before `value`, which holds it, is released.
        std::string out = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                              ? g_variant_get_string(value, nullptr)
                              : g_variant_print(value, FALSE);
        g_variant_unref(value);
        g_variant_unref(reply);
        return out;
    }

    // The menu's entries as the panel draws them: "label" or "---", with "[shortcut]".
    std::vector<std::string> menu(const std::string& service) {
        // The request starts at item 0 with depth -1, the whole tree, and an empty property list
        // asks for all properties. Only the top level is turned into rows.
        const gchar* allProperties[] = {nullptr};
        GVariant* reply = call(service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii^as)", 0, -1, allProperties));
        std::vector<std::string> out;
        if (!reply) return out;
        // The reply holds a revision and then the root item, which is an id, its properties and
        // its children; hence child 1, then child 2. Each child fetched is a new reference to
        // release.
        GVariant* root = g_variant_get_child_value(reply, 1);
        GVariant* children = g_variant_get_child_value(root, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            GVariant* properties = g_variant_get_child_value(child, 1);
            const gchar* label = nullptr;
            const gchar* type = nullptr;
            // A separator gives "---", a label "Quit" gives "Quit", and an entry with neither
            // gives "?". A shortcut is appended as printed, as in "Quit [['Control', 'Q']]".
            std::string row = g_variant_lookup(properties, "type", "&s", &type) && std::string_view(type) == "separator"
                                  ? "---"
                                  : (g_variant_lookup(properties, "label", "&s", &label) ? label : "?");
            if (GVariant* shortcut = g_variant_lookup_value(properties, "shortcut", G_VARIANT_TYPE("aas"))) {
                gchar* printed = g_variant_print(shortcut, FALSE);
                row += std::string(" ") + printed;
                g_free(printed);
                g_variant_unref(shortcut);
            }
            out.push_back(row);
            g_variant_unref(properties);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(root);
        g_variant_unref(reply);
        return out;
    }

    // `id` is the item's own menu id, not a row index from `menu`. The call returns once the item
    // has replied or the call has failed.
    void click(const std::string& service, gint32 id) {
        GVariant* reply = call(service, "/MenuBar", "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
        if (reply) g_variant_unref(reply);
    }

    // In order of arrival, with repeats kept. Entries appear only while the main loop runs, as
    // that is where the handler is dispatched.
    std::vector<std::string> registered;

private:
    // Blocks this thread, so it suits only the daemon: an item served by this thread's loop could
    // not answer meanwhile. Returns null on failure.
    GVariant* callBus(const char* method, GVariant* parameters) {
        return g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    }

    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer data) {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        static_cast<FakeWatcher*>(data)->registered.push_back(service);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    GDBusConnection* bus_;
    GDBusNodeInfo* info_;
};

}  // namespace tovra::test

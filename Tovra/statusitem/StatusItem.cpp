// StatusItem.cpp - the StatusNotifierItem: its bus name, its properties, and its registration
// with whichever watcher owns org.kde.StatusNotifierWatcher.
#include "statusitem/StatusItem.hpp"

#include <unistd.h>

#include <atomic>

#include "platform/SessionBus.hpp"
#include "platform/WeakClosure.hpp"
#include "statusitem/StatusItemState.hpp"

namespace tovra {

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

using Weak = WeakClosure<StatusItem::State>;

// Each read of a property lands here, and the answer comes from the config kept in the state. The
// locked pointer keeps that state alive until the handler returns.
GVariant* itemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                       gpointer data) {
    const auto state = Weak::lock(data);
    if (!state) return nullptr;
    // As a string_view the name is compared by content; `==` on the raw pointer would compare
    // addresses.
    const std::string_view property = name;
    const auto& config = state->config;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return g_variant_new_string(config.id.c_str());
    if (property == "Title") return g_variant_new_string(config.title.c_str());
    if (property == "Status") return g_variant_new_string("Active");
    if (property == "WindowId") return g_variant_new_int32(0);
    if (property == "IconName") return g_variant_new_string(config.iconName.c_str());
    if (property == "IconThemePath" || property == "OverlayIconName" || property == "AttentionIconName" ||
        property == "AttentionMovieName")
        return g_variant_new_string("");
    // An empty array has no element to take its type from, so the type is spelled out. The picture
    // comes from IconName alone.
    if (property == "IconPixmap" || property == "OverlayIconPixmap" || property == "AttentionIconPixmap")
        return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    // The `@` takes a ready-made GVariant for the pixmap list; around it go the icon name, the
    // title and an empty body text.
    if (property == "ToolTip")
        return g_variant_new("(s@a(iiay)ss)", config.iconName.c_str(),
                             g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), config.title.c_str(), "");
    if (property == "ItemIsMenu") return g_variant_new_boolean(TRUE);
    if (property == "Menu") return g_variant_new_object_path(kMenuPath);
    // A null result must come with an error set, which GDBus sends back to the caller.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return nullptr;
}

// The item is all menu: clicks on it open the menu, which the panel draws.
void itemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
              GDBusMethodInvocation* invocation, gpointer) {
    // Whatever the method, an empty reply goes out, so a waiting caller does not run into its
    // timeout. This call also uses up the invocation.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kItemTable = {itemCall, itemProperty, nullptr, {}};

}  // namespace

// Runs when the last shared pointer goes, which may be one locked inside a callback. Pending calls
// are cancelled first. An id of 0 means that step never took place, and the connection is released
// only after the calls that still need it.
StatusItem::State::~State() {
    g_cancellable_cancel(cancel);
    if (bus) {
        if (watch) g_bus_unwatch_name(watch);
        // Giving up the name is what tells the watcher that the item left.
        if (owner) g_bus_unown_name(owner);
        if (itemObject) g_dbus_connection_unregister_object(bus, itemObject);
        if (menuObject) g_dbus_connection_unregister_object(bus, menuObject);
        g_object_unref(bus);
    }
    g_object_unref(cancel);
}

// Takes over the caller's reference to the connection; the destructor gives it back. The state
// must already be held by a shared_ptr, or weak_from_this() yields an empty pointer.
void StatusItem::State::start(GDBusConnection* connection) {
    bus = connection;
    static std::atomic<unsigned> count{0};
    // The counter keeps several items in one process apart: in process 4120 the first is
    // org.kde.StatusNotifierItem-4120-1, the next ends in -4120-2.
    name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    GDBusNodeInfo* interfaces = statusItemInterfaces();
    // Both objects are exported before the name is requested, so whoever finds the name can
    // already read the properties and the menu.
    itemObject = g_dbus_connection_register_object(bus, kItemPath, interfaces->interfaces[0], &kItemTable,
                                                   Weak::make(weak_from_this()), Weak::free, nullptr);
    menuObject = g_dbus_connection_register_object(bus, kMenuPath, interfaces->interfaces[1], &menuTable,
                                                   Weak::make(weak_from_this()), Weak::free, nullptr);
    owner = g_bus_own_name_on_connection(bus, name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                         nullptr);
    // Comes last because its first handler sends out the name. That handler runs for each new
    // owner, so a restarted watcher gets the item again. With no owner at the start the second
    // handler runs, which changes nothing as the flag is already false.
    watch = g_bus_watch_name_on_connection(
        bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
            if (const auto state = Weak::lock(data)) state->registerWithWatcher();
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            if (const auto state = Weak::lock(data)) state->setRegistered(false);
        },
        Weak::make(weak_from_this()), Weak::free);
}

void StatusItem::State::registerWithWatcher() {
    // The callback holds the state weakly, so a slow watcher does not keep a destroyed item alive.
    // An error is only logged and leaves the flag as it was.
    callBus(bus, kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
            g_variant_new("(s)", name.c_str()), cancel, [weak = weak_from_this()](GVariant* reply, const char* error) {
                const auto state = weak.lock();
                if (!state) return;
                if (reply)
                    state->setRegistered(true);
                else
                    g_message("status item not registered: %s", error);
            });
}

// The flag is set before the callback runs, so registered() already gives the new value inside it.
// Repeats such as false to false stay silent.
void StatusItem::State::setRegistered(bool on) {
    if (registered == on) return;
    registered = on;
    if (changed) changed();
}

StatusItem::StatusItem(Config config, std::function<void()> changed) : state_(std::make_shared<State>()) {
    state_->config = std::move(config);
    state_->changed = std::move(changed);
    getSessionBus(state_->cancel, [weak = std::weak_ptr(state_)](GDBusConnection* bus, const char* error) {
        const auto state = weak.lock();
        if (!bus) {
            // No session bus: there is no panel to show the item in either.
            if (state) g_message("no status item: %s", error);
            return;
        }
        // The connection arrives with a reference that belongs to this callback: start() keeps it,
        // and if the item went away in the meantime it is dropped here.
        if (state)
            state->start(bus);
        else
            g_object_unref(bus);
    });
}

StatusItem::~StatusItem() {
    // Callbacks already queued hold the state weakly and find it gone.
    state_.reset();
}

void StatusItem::setShortcutShown(bool shown) {
    if (state_->shortcut == shown) return;
    state_->shortcut = shown;
    state_->menuChanged();
}

bool StatusItem::registered() const noexcept { return state_->registered; }

// Set as soon as start() has run, which can be before the bus has granted the name.
std::string StatusItem::busName() const { return state_->bus ? state_->name : std::string(); }

}  // namespace tovra

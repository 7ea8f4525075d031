// StatusItemState.hpp - what the item's D-Bus objects share; inside the statusitem library only.
#pragma once

#include <gio/gio.h>

#include "statusitem/StatusItem.hpp"

namespace tovra {

struct StatusItem::State : std::enable_shared_from_this<StatusItem::State> {
    Config config;
    std::function<void()> changed;
    GCancellable* cancel = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    std::string name;
    guint itemObject = 0, menuObject = 0, owner = 0, watch = 0;
    bool registered = false;
    bool shortcut = false;
    guint32 revision = 1;

    ~State();
    void start(GDBusConnection* connection);
    void setRegistered(bool on);
    void registerWithWatcher();

    // The menu (StatusItem+Menu.cpp).
    static const GDBusInterfaceVTable menuTable;
    GVariant* layout(gint32 parent, gint32 depth) const;
    GVariant* properties(gint32 id) const;
    void menuChanged();
    void activate(gint32 id);
};

/// The introspection of both interfaces, parsed once.
GDBusNodeInfo* statusItemInterfaces();

}  // namespace tovra

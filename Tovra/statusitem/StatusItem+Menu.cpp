// StatusItem+Menu.cpp - the item's menu as com.canonical.dbusmenu: a root (id 0) whose children
// are the entries, numbered from 1 in order; the panel reads the layout and sends clicks back.
#include "statusitem/StatusItem.hpp"

#include "platform/WeakClosure.hpp"
#include "statusitem/StatusItemState.hpp"

namespace tovra {

namespace {

using Weak = WeakClosure<StatusItem::State>;

// Describes both D-Bus interfaces in one node. GDBus checks incoming calls against such a
// description before a handler runs, so the signatures here and the GVariant format strings in
// menuCall and menuProperty have to change together. A method added to the menu interface also
// needs its own branch in menuCall.
constexpr const char* kInterfaces = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <signal name="NewTitle"/><signal name="NewIcon"/><signal name="NewToolTip"/>
    <signal name="NewStatus"><arg type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
      <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" direction="in"/><arg type="as" direction="in"/><arg type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
    <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
    <method name="AboutToShowGroup">
      <arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/>
    </method>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
    <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
    <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
  </interface>
</node>)xml";

// Answers the panel's calls on the menu. Each path must finish the invocation exactly once, with a
// value or an error, or the caller waits until it times out. Layouts and properties are built
// afresh from the entries on each call, and clicks go to activate, which runs them later.
void menuCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
              GDBusMethodInvocation* invocation, gpointer data) {
    // The strong reference keeps the state alive until this call has been answered.
    const auto state = Weak::lock(data);
    const std::string_view name = method;
    const auto count = state ? gint32(state->config.entries.size()) : 0;
    // Id 0 is the root and 1 to count are the entries, so with three entries the valid ids are 0
    // to 3. Anything that calls properties with an id from the panel has to pass this test first.
    const auto known = [&](gint32 id) { return id >= 0 && id <= count; };
    if (!state) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "Gone");
    } else if (name == "GetLayout") {
        gint32 parent = 0, depth = -1;
        // The null skips the list of wanted property names; the reply carries all properties
        // whatever was asked for.
        g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
        if (!known(parent)) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs", "No such item");
            return;
        }
        // The revision travels with the layout so that the panel can match it to the LayoutUpdated
        // signals.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(u@(ia{sv}av))", state->revision, state->layout(parent, depth)));
    } else if (name == "GetGroupProperties") {
        GVariantIter* ids = nullptr;
        g_variant_get(parameters, "(ai@as)", &ids, nullptr);
        GVariantBuilder out;
        g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
        gint32 id = 0;
        while (g_variant_iter_next(ids, "i", &id))
            if (known(id)) g_variant_builder_add(&out, "(i@a{sv})", id, state->properties(id));
        g_variant_iter_free(ids);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    } else if (name == "GetProperty") {
        gint32 id = 0;
        const gchar* property = nullptr;
        g_variant_get(parameters, "(i&s)", &id, &property);
        // An unknown id and a missing property end in the same error. A separator, for instance,
        // has no "label".
        GVariant* all = known(id) ? state->properties(id) : nullptr;
        GVariant* value = all ? g_variant_lookup_value(all, property, nullptr) : nullptr;
        // The dictionary is still floating because nothing has taken it over. Sinking and then
        // releasing it frees it, while value keeps a reference of its own.
        if (all) g_variant_unref(g_variant_ref_sink(all));
        if (!value) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs", "No such property");
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        // The reply tuple took its own reference, so the one from the lookup is given back here.
        g_variant_unref(value);
    } else if (name == "Event") {
        gint32 id = 0;
        const gchar* event = nullptr;
        g_variant_get(parameters, "(i&s@vu)", &id, &event, nullptr, nullptr);
        // The panel is answered before the click is looked at, so it never waits for the entry's
        // work. Other events are accepted and ignored.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (std::string_view(event) == "clicked") state->activate(id);
    } else if (name == "EventGroup") {
        GVariantIter* events = nullptr;
        g_variant_get(parameters, "(a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        gint32 id = 0;
        const gchar* event = nullptr;
        while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
            // Unknown ids are collected and sent back as the errors of the group, while the
            // remaining events still take effect. The root counts as known, but a click on it does
            // nothing in activate.
            if (!known(id))
                g_variant_builder_add(&errors, "i", id);
            else if (std::string_view(event) == "clicked")
                state->activate(id);
        }
        g_variant_iter_free(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    } else if (name == "AboutToShow") {
        // False tells the panel that it need not fetch the layout again before showing it; changes
        // are announced by menuChanged.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else {  // AboutToShowGroup
        // Null stands for an empty array here: no items need an update and no ids are reported as
        // errors.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", nullptr, nullptr));
    }
}

GVariant* menuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                       gpointer) {
    const std::string_view property = name;
    if (property == "Version") return g_variant_new_uint32(3);
    if (property == "TextDirection") return g_variant_new_string("ltr");
    if (property == "Status") return g_variant_new_string("normal");
    if (property == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    // GDBus expects the error to be set whenever null is returned.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
    return nullptr;
}

}  // namespace

// The empty third slot means no property can be written, in line with the read-only access
// declared in the XML.
const GDBusInterfaceVTable StatusItem::State::menuTable = {menuCall, menuProperty, nullptr, {}};

GDBusNodeInfo* statusItemInterfaces() {
    // Parsed on the first call and kept for the life of the process, so callers must not release
    // it.
    static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
    return info;
}

// The id must be 0 or that of an existing entry, as it is used as an index without a further test.
// The result is a floating reference, which the caller has to pass on to another variant or sink.
GVariant* StatusItem::State::properties(gint32 id) const {
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE_VARDICT);
    if (id == 0) {
        g_variant_builder_add(&out, "{sv}", "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&out);
    }
    // Ids start at 1 because 0 is the root, so entry 1 is at index 0.
    const auto& entry = config.entries[std::size_t(id - 1)];
    // An entry without a title is a separator; it still takes up an id, so the numbering follows
    // the entries one to one.
    if (entry.title.empty()) {
        g_variant_builder_add(&out, "{sv}", "type", g_variant_new_string("separator"));
        return g_variant_builder_end(&out);
    }
    g_variant_builder_add(&out, "{sv}", "label", g_variant_new_string(entry.title.c_str()));
    // Only while the hot key really is ours does the menu show it.
    if (id == 1 && shortcut) {
        const gchar* keys[] = {"Control", "Alt", "n", nullptr};
        // The protocol wants a list of chords, each a list of keys; this is one chord of three
        // keys. Only the first entry can carry it.
        GVariantBuilder chords;
        g_variant_builder_init(&chords, G_VARIANT_TYPE("aas"));
        g_variant_builder_add_value(&chords, g_variant_new_strv(keys, -1));
        g_variant_builder_add(&out, "{sv}", "shortcut", g_variant_builder_end(&chords));
    }
    return g_variant_builder_end(&out);
}

// With two entries, layout(0, -1) gives the root with children 1 and 2, and layout(0, 0) gives the
// root alone. The entries have no children of their own, so any depth other than 0 gives the same
// result.
GVariant* StatusItem::State::layout(gint32 parent, gint32 depth) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (parent == 0 && depth != 0)
        for (gint32 id = 1; id <= gint32(config.entries.size()); ++id)
            g_variant_builder_add(&children, "v", layout(id, 0));
    return g_variant_new("(i@a{sv}av)", parent, properties(parent), &children);
}

void StatusItem::State::menuChanged() {
    // Counted up even when no signal can be sent, so that a later GetLayout still reports a new
    // revision.
    ++revision;
    if (!bus || !menuObject) return;
    // The 0 names the root as the changed parent, so the panel takes the whole menu as out of
    // date.
    g_dbus_connection_emit_signal(bus, nullptr, "/MenuBar", "com.canonical.dbusmenu", "LayoutUpdated",
                                  g_variant_new("(ui)", revision, 0), nullptr);
}

void StatusItem::State::activate(gint32 id) {
    // Clicks on the root or on ids beyond the entries end here; the Event branch relies on this,
    // as it does not check the id itself.
    if (id < 1 || id > gint32(config.entries.size())) return;
    // Later, from the main loop: the entry's work may remove the item that is answering.
    struct Click {
        std::weak_ptr<StatusItem::State> state;
        gint32 id;
    };
    // The source owns the Click and deletes it through the destroy function once the callback has
    // returned G_SOURCE_REMOVE. The weak reference means that a click still waiting does not keep
    // a removed item alive; it is then dropped.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            const auto* click = static_cast<Click*>(data);
            if (const auto state = click->state.lock()) {
                const auto& entry = state->config.entries[std::size_t(click->id - 1)];
                // An entry may have no action, and calling an empty std::function would throw.
                if (entry.activate) entry.activate();
            }
            return G_SOURCE_REMOVE;
        },
        new Click{weak_from_this(), id}, [](gpointer data) { delete static_cast<Click*>(data); });
}

}  // namespace tovra

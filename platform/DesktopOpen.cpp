// DesktopOpen.cpp - handing files to their default application and to the file manager through
// GIO and the session bus.
#include "platform/DesktopOpen.hpp"

#include <memory>
#include <string>

#include <gio/gio.h>

#include "platform/CHandle.hpp"
#include "platform/PathNames.hpp"

namespace tovra {

// Hands files, folders and addresses to the desktop's default handlers, and asks the file manager
// over the session bus to show an item. showInFileManager runs as a chain of callbacks: get the
// bus, call ShowItems, report. A Reveal carries the request along that chain, and a step that
// fails falls back to opening the parent folder through openWithDefaultApplication.
bool openWithDefaultApplication(const std::filesystem::path& file) {
    // Through the content type's handler: an executable file is opened, never run.
    const CHandle<GFile, g_object_unref> handle(g_file_new_for_path(file.c_str()));
    const CHandle<char, g_free> uri(g_file_get_uri(handle.get()));
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.get(), nullptr, &raw)) {
        const CHandle<GError, g_error_free> error(raw);
        g_warning("no application opens %s: %s", displayPath(file).c_str(), error ? error->message : "");
        return false;
    }
    return true;
}

// The string is passed on as a URI, so it needs its scheme. The warning leaves the address itself
// out of the log.
bool openAddress(const std::string& address) {
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw)) {
        const CHandle<GError, g_error_free> error(raw);
        g_warning("no application opens an address: %s", error ? error->message : "");
        return false;
    }
    return true;
}

namespace {

// The state of one request, owned by exactly one step at a time. Whichever step ends the chain
// calls `done` once, if there is one, and frees this.
struct Reveal {
    std::filesystem::path item;
    std::string uri;
    std::function<void(bool)> done;
    void openFolder() {
        const bool opened = openWithDefaultApplication(item.parent_path());
        if (done) done(opened);
    }
};

}  // namespace

void showInFileManager(const std::filesystem::path& item, std::function<void(bool shown)> done) {
    // URIs escape whatever bytes the path holds.
    const CHandle<char, g_free> uri(g_filename_to_uri(item.c_str(), nullptr, nullptr));
    // A raw pointer, because it travels through GLib's user data; each callback takes it back into
    // a unique_ptr first.
    auto* reveal = new Reveal{item, uri ? uri.get() : "", std::move(done)};
    // g_filename_to_uri gives null for a path that is not absolute, for example. The fallback then
    // runs, and `done` is called, before this function returns.
    if (!uri) {
        std::unique_ptr<Reveal>(reveal)->openFolder();
        return;
    }
    // The callbacks run in the main context that was the calling thread's default, so `done` is
    // reached only while that context is being iterated.
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
            GDBusConnection* bus = g_bus_get_finish(result, nullptr);
            if (!bus) return reveal->openFolder();
            // "^as" copies the strings into the variant, so this local array need not outlive the
            // call. The empty second string is the startup id.
            const gchar* uris[] = {reveal->uri.c_str(), nullptr};
            g_dbus_connection_call(
                bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                +[](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
                    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                    // No answer means the call failed, for instance because no file manager
                    // provides the name or the default timeout passed.
                    if (!answer) return reveal->openFolder();
                    g_variant_unref(answer);
                    if (reveal->done) reveal->done(true);
                },
                reveal.release());
            // Drops the reference from g_bus_get_finish; the pending call holds its own.
            g_object_unref(bus);
        },
        reveal);
}

}  // namespace tovra

// EditorController+Settings.cpp - state pushed to an attached page outside its attachment: the
// editor settings with the colour under the page, and whether a screen reader runs.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "editor/DocumentSettings.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "platform/MainQueue.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

// Sends the editor settings and the screen-reader state to the page, paints the colour behind it,
// and keeps colour and screen-reader state current by watching GTK's settings and the desktop's
// switch. applyPageColor and sendAssistive each set up their watch on first use and are then
// called again by it through the main queue. The tokens in appearanceWatch_ and assistiveWatch_
// own the signal connections. Messages to the page need attached_, while the colour needs only
// web_.
constexpr const char* kA11ySchema = "org.gnome.desktop.a11y.applications";
constexpr const char* kScreenReaderKey = "screen-reader-enabled";

/// Calls `changed` on the main queue for the controller while it lives, whenever `signal` of
/// `object` fires; the connection ends with the returned token.
std::shared_ptr<void> watch(gpointer object, const char* signal, std::weak_ptr<EditorController> weak,
                            const MainQueue& queue, void (EditorController::*changed)()) {
    struct Target {
        std::weak_ptr<EditorController> controller;
        const MainQueue* queue;
        void (EditorController::*changed)();
    };
    // The three-pointer handler fits both "notify" and "changed", which pass the object, one
    // argument and the data. Target is freed by the closure's destroy notify, so it lasts as long
    // as the connection; the queue is a bare pointer and must outlive it.
    const gulong handler = g_signal_connect_data(
        object, signal, G_CALLBACK(+[](gpointer, gpointer, gpointer data) {
            const auto* target = static_cast<Target*>(data);
            target->queue->post([controller = target->controller, changed = target->changed] {
                if (const auto self = controller.lock()) ((*self).*changed)();
            });
        }),
        new Target{std::move(weak), &queue, changed}, +[](gpointer data, GClosure*) { delete static_cast<Target*>(data); },
        GConnectFlags{});
    // The token holds its own reference, so the object still exists when the deleter disconnects;
    // the unref must stay after that.
    g_object_ref(object);
    return std::shared_ptr<void>(object, [handler](void* object) {
        g_signal_handler_disconnect(object, handler);
        g_object_unref(object);
    });
}

/// The desktop's screen-reader switch; null where its schema is not installed.
GSettings* screenReaderSettings() {
    // g_settings_new aborts the program on a missing schema, and so does reading a missing key,
    // hence both are looked up first. The caller owns the returned object.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kA11ySchema, TRUE) : nullptr;
    if (!schema) return nullptr;
    const bool hasKey = g_settings_schema_has_key(schema, kScreenReaderKey);
    g_settings_schema_unref(schema);
    return hasKey ? g_settings_new(kA11ySchema) : nullptr;
}

}  // namespace

void EditorController::applySettings() {
    // Done before the attached_ check, since the background belongs to the web view and not to the
    // page.
    applyPageColor();
    if (!attached_) return;
    const auto document = doc_.lock();
    call(PageKind::settingsApply, {{"settings", documentSettings(services_->defaults, document.get())}}, [](BridgeResult) {});
}

void EditorController::applyPageColor() {
    GtkSettings* settings = gtk_settings_get_default();
    if (!web_ || !settings) return;
    if (!appearanceWatch_) {
        auto dark = watch(settings, "notify::gtk-application-prefer-dark-theme", weak_from_this(), services_->mainQueue,
                          &EditorController::applyPageColor);
        auto theme = watch(settings, "notify::gtk-theme-name", weak_from_this(), services_->mainQueue,
                           &EditorController::applyPageColor);
        appearanceWatch_ = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(dark, theme);
    }
    gboolean preferDark = false;
    gchar* themeName = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &themeName, nullptr);
    // Either sign is enough: with preferDark false, a theme called "Adwaita-dark" still gives the
    // dark colour.
    const bool dark = preferDark || (themeName && g_str_has_suffix(themeName, "-dark"));
    g_free(themeName);
    // The window backgrounds of GTK's own light and dark styles, until themes give theirs.
    const GdkRGBA color = dark ? GdkRGBA{0x24 / 255.0f, 0x24 / 255.0f, 0x24 / 255.0f, 1}
                               : GdkRGBA{0xfa / 255.0f, 0xfa / 255.0f, 0xfa / 255.0f, 1};
    webkit_web_view_set_background_color(web_->webView(), &color);
}

void EditorController::sendAssistive() {
    GSettings* settings = screenReaderSettings();
    if (!settings) return;
    // Connected before the read below, because GSettings only promises "changed" for a key read
    // while a handler is connected. The watch keeps this first object alive past the unref.
    if (!assistiveWatch_) {
        assistiveWatch_ = watch(settings, "changed::screen-reader-enabled", weak_from_this(), services_->mainQueue,
                                &EditorController::sendAssistive);
    }
    const bool on = g_settings_get_boolean(settings, kScreenReaderKey);
    g_object_unref(settings);
    if (attached_) call(PageKind::viewAssistive, {{"on", on}}, [](BridgeResult) {});
}

}  // namespace tovra

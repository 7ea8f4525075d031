// EditorController+Actions.cpp - the window's "win." actions: editor commands for the page, and
// the editing keys, which a focused text field answers before the page does.
#include <gtkmm.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>

#include "editor/CommandRules.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorLimits.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/TypographyPanel.hpp"
#include "settings/Defaults.hpp"
#include "ui/KeyboardFocus.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowTabs.hpp"
#include "editor/WindowToolbar.hpp"
#include "platform/Scheduler.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

// GTK runs the application's keys before the focused widget, so each editing key is handed on
// by hand: to a focused text field through its own actions, else to the page. Chosen from the
// menus, they go to the field the menus took the keyboard from.
struct EditingKey {
    const char* action;
    const char* fieldAction;  // the text field's action
    const char* webCommand;   // WebKit's editing command; null: an editor command instead
};

constexpr EditingKey kEditingKeys[] = {
    {"cut", "clipboard.cut", WEBKIT_EDITING_COMMAND_CUT},
    {"copy", "clipboard.copy", WEBKIT_EDITING_COMMAND_COPY},
    {"paste", "clipboard.paste", WEBKIT_EDITING_COMMAND_PASTE},
    {"selectAll", "selection.select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

// A paste waiting for the formats of another program's copy.
struct ClipboardWait {
    std::function<void()> paste;
    gulong handler = 0;
    ScopedTimer limit;
};

// Whichever comes first, the formats or the limit, pastes; the other finds nothing left to do.
void finishWait(const std::shared_ptr<ClipboardWait>& wait) {
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    if (wait->handler) g_signal_handler_disconnect(clipboard, std::exchange(wait->handler, 0));
    wait->limit.cancel();
    if (auto paste = std::exchange(wait->paste, nullptr)) paste();
}

/// Runs `paste` once the clipboard's formats are known. Another program's copy is announced at
/// once, but its formats only after a round trip to that program: a paste meanwhile would find
/// the clipboard empty and do nothing. A clipboard that stays empty waits out `limit`.
void whenClipboardKnown(Scheduler& scheduler, std::chrono::milliseconds limit, std::function<void()> paste) {
    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    gsize mimeTypes = 0;
    gsize gtypes = 0;
    GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
    gdk_content_formats_get_mime_types(formats, &mimeTypes);
    gdk_content_formats_get_gtypes(formats, &gtypes);
    if (gdk_clipboard_is_local(clipboard) || mimeTypes + gtypes > 0) return paste();

    auto wait = std::make_shared<ClipboardWait>();
    wait->paste = std::move(paste);
    using Held = std::shared_ptr<ClipboardWait>;
    wait->handler = g_signal_connect_data(
        clipboard, "notify::formats",
        G_CALLBACK(+[](GdkClipboard*, GParamSpec*, gpointer data) { finishWait(Held(*static_cast<Held*>(data))); }),
        new Held(wait), +[](gpointer data, GClosure*) { delete static_cast<Held*>(data); }, GConnectFlags(0));
    wait->limit = ScopedTimer(scheduler.after(limit, [wait] { finishWait(wait); }));
}

GtkWidget* focusedField(Gtk::Window& window) {
    GtkWidget* widget = KeyboardFocus::field(GTK_ROOT(window.gobj()));
    return widget && (GTK_IS_TEXT(widget) || GTK_IS_TEXT_VIEW(widget)) ? widget : nullptr;
}

}  // namespace

void EditorController::runCommand(const std::string& commandId) {
    call(PageKind::cmdExecute, {{"commandId", commandId}}, [](const BridgeResult&) {});
}

void EditorController::applyPageZoom() {
    if (web_) webkit_web_view_set_zoom_level(web_->webView(), pageZoom());
}

void EditorController::installWindowActions(EditorWindow& window) {
    auto& gtk = window.gtkWindow();
    if (gtk.lookup_action("cut")) return;
    const std::weak_ptr<EditorWindow> weak = window.shared_from_this();
    const auto current = [weak]() -> std::shared_ptr<EditorController> {
        const auto held = weak.lock();
        return held ? held->current() : nullptr;
    };
    const auto add = [&](const char* name, std::function<void()> run) {
        gtk.add_action(name, std::move(run));
    };

    for (const auto& key : kEditingKeys) {
        add(key.action, [weak, current, key] {
            const auto held = weak.lock();
            if (!held) return;
            if (auto* field = focusedField(held->gtkWindow())) {
                gtk_widget_activate_action(field, key.fieldAction, nullptr);
                return;
            }
            const auto controller = current();
            if (!controller || !controller->web()) return;
            if (key.action == std::string_view("paste")) {
                whenClipboardKnown(controller->services_->scheduler, controller->services_->limits.clipboardFormatsWait,
                                   [current, key] {
                                       const auto controller = current();
                                       if (!controller || !controller->web() || controller->featurePaste()) return;
                                       webkit_web_view_execute_editing_command(controller->web()->webView(), key.webCommand);
                                   });
                return;
            }
            webkit_web_view_execute_editing_command(controller->web()->webView(), key.webCommand);
        });
    }
    // Close acts on the tab in front; the window's own close button closes all of them.
    add("performClose", [current] {
        if (const auto controller = current()) controller->windowTabs().userClosed();
    });
    add("performMiniaturize", [weak] {
        if (const auto held = weak.lock()) held->gtkWindow().minimize();
    });
    // Maximised and full screen each switch between two states of the window.
    const auto toggle = [&](const char* name, bool (Gtk::Window::*is)() const, void (Gtk::Window::*on)(),
                            void (Gtk::Window::*off)()) {
        add(name, [weak, is, on, off] {
            if (const auto held = weak.lock()) {
                auto& w = held->gtkWindow();
                if ((w.*is)())
                    (w.*off)();
                else
                    (w.*on)();
            }
        });
    };
    toggle("performZoom", &Gtk::Window::is_maximized, &Gtk::Window::maximize, &Gtk::Window::unmaximize);
    toggle("toggleFullScreen", &Gtk::Window::is_fullscreen, &Gtk::Window::fullscreen, &Gtk::Window::unfullscreen);
    add("toggleTabBar", [weak] {
        if (const auto held = weak.lock()) held->toggleTabBar();
    });
    add("toggleTabOverview", [weak] {
        if (const auto held = weak.lock()) held->showAllTabs();
    });
    add("newWindowForTab", [current] {
        if (const auto controller = current()) controller->windowTabs().newWindowForTab();
    });
    // Its state is the offset of the caret's heading, which the headings menu checks.
    auto jump = Glib::wrap(g_simple_action_new_stateful("jumpToHeading", G_VARIANT_TYPE_UINT64,
                                                        g_variant_new_uint64(WindowToolbar::kNoHeading)));
    jump->signal_activate().connect([current](const Glib::VariantBase& parameter) {
        const auto controller = current();
        if (controller && parameter.is_of_type(Glib::VARIANT_TYPE_UINT64))
            controller->jumpToHeading(Glib::VariantBase::cast_dynamic<Glib::Variant<guint64>>(parameter).get());
    });
    gtk.add_action(jump);
    add("showTypography", [current] {
        const auto controller = current();
        auto* panel = controller ? controller->services().offers->find<TypographyPanel>() : nullptr;
        if (panel) panel->toggle(*controller);
    });
    add("newWindowForDocument", [current] {
        if (const auto controller = current()) controller->windowTabs().newWindowForDocument();
    });
    WindowColumns::installActions(window);
}

}  // namespace tovra

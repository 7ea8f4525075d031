// EditorController+Clipboard.cpp - the explicit clipboard commands: the selection as Markdown,
// HTML source, plain text with HTML and rich text, or plain text; pasting the clipboard's text
// as Markdown or plain text; and rich text added to a copy that holds HTML.
#include <gtkmm.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/RichText.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"
#include "web/BridgeValues.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Null when there is no default display, so each caller checks the result before using it.
GdkClipboard* clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_clipboard(display) : nullptr;
}

/// The reply's String `key`, empty when the reply failed or has another shape.
std::string replyText(const BridgeResult& result, const char* key) {
    // A failed reply and a missing field both end as an empty string, so callers need only one
    // test for "nothing to copy".
    if (!result.ok() || !result.value().is_object()) return {};
    const json* value = bridgeField(result.value(), key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// g_bytes_new copies the data and the provider keeps its own reference to the bytes, so `data` may
// go away after the call. The caller owns the returned provider.
GdkContentProvider* bytesProvider(const char* mime, const std::string& data) {
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    GdkContentProvider* provider = gdk_content_provider_new_for_bytes(mime, bytes);
    g_bytes_unref(bytes);
    return provider;
}

/// Puts `text` on the clipboard, with `html` and `rtf` beside it when they are not empty.
void setClipboard(const std::string& text, const std::string& html = {}, const std::string& rtf = {}) {
    GdkClipboard* board = clipboard();
    if (!board) return;
    GdkContentProvider* parts[3];
    gsize count = 0;
    // The richest format goes in first and the plain text last. With HTML but no rich text,
    // `count` ends at 2: HTML, then text.
    if (!rtf.empty()) parts[count++] = bytesProvider("text/rtf", rtf);
    if (!html.empty()) parts[count++] = bytesProvider("text/html", html);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    g_value_set_string(&value, text.c_str());
    parts[count++] = gdk_content_provider_new_for_value(&value);
    g_value_unset(&value);
    // The union takes over the references to the parts, so only the union itself is released
    // below.
    GdkContentProvider* provider = gdk_content_provider_new_union(parts, count);
    gdk_clipboard_set_content(board, provider);
    g_object_unref(provider);
}

// An entry's keyboard focus sits on the GtkText inside it, which is why that type is tested rather
// than the entry.
GtkWidget* focusedField(EditorWindow* window) {
    if (!window) return nullptr;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window->gtkWindow().gobj()));
    return focus && (GTK_IS_TEXT(focus) || GTK_IS_TEXT_VIEW(focus)) ? focus : nullptr;
}

}  // namespace

void EditorController::copyAsMarkdown() {
    if (!attached_) return;
    // An empty reply, as from a failed call, leaves the clipboard's present content alone.
    call("selection.markdown", json::object(), [](const BridgeResult& result) {
        const auto text = replyText(result, "text");
        if (!text.empty()) setClipboard(text);
    });
}

void EditorController::copyAsHTML() {
    if (!attached_) return;
    // The HTML source goes on the clipboard as text.
    call("selection.html", json::object(), [](const BridgeResult& result) {
        const auto text = replyText(result, "text");
        if (!text.empty()) setClipboard(text);
    });
}

void EditorController::copyWithoutStyling() {
    if (attached_) copyPlain(true);
}

void EditorController::copyAsPlainText() {
    if (attached_) copyPlain(false);
}

// Plain text, and HTML if `rich`, go on the clipboard at once, so a paste need not wait for the
// slower conversion to rich text. With `rich` false the HTML stays empty and no conversion starts.
void EditorController::copyPlain(bool rich) {
    call("selection.plain", json::object(), [weak = weak_from_this(), rich](const BridgeResult& result) {
        const auto text = replyText(result, "text");
        if (text.empty()) return;
        const auto html = rich ? replyText(result, "html") : std::string();
        setClipboard(text, html);
        // Must follow setClipboard: addRichText remembers the content it finds on the clipboard as
        // the copy to enrich.
        if (const auto self = weak.lock(); self && !html.empty()) self->addRichText(html);
    });
}

// Reads the copy's plain text back, converts the HTML on a serial queue, then returns to the main
// queue to set all three formats together. Setting the clipboard replaces its whole content, so
// the text and HTML have to be supplied again.
void EditorController::addRichText(const std::string& html) {
    GdkClipboard* board = clipboard();
    if (!board) return;
    // The copy the rich text is for: a newer copy, ours or another program's, wins.
    GdkContentProvider* content = gdk_clipboard_get_content(board);
    // GDK gives no content when another program owns the clipboard, so there is no copy of ours to
    // extend.
    if (!content) return;
    // Numbers the requests: if copy 1 is still converting when copy 2 starts, `richCopy_` is 2 and
    // the result of copy 1 is dropped.
    const std::uint64_t copy = ++richCopy_;
    struct Read {
        std::weak_ptr<EditorController> self;
        std::uint64_t copy;
        GdkContentProvider* content;  // compared only, never used
        std::string html;
    };
    gdk_clipboard_read_text_async(
        board, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership first, so every early return frees the request.
            std::unique_ptr<Read> read(static_cast<Read*>(data));
            char* plain = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            std::string text = plain ? plain : "";
            g_free(plain);
            const auto self = read->self.lock();
            if (!self || text.empty()) return;
            if (!self->richQueue_) self->richQueue_ = std::make_shared<SerialQueue>();
            const MainQueue& queue = self->services_->mainQueue;
            self->convertingRich_ = true;
            // The request becomes shared because both the conversion and the step posted after it
            // need it. The controller is held only weakly, so a pending conversion does not keep
            // it alive.
            self->richQueue_->async([read = std::shared_ptr<Read>(std::move(read)), text, &queue] {
                std::optional<std::string> rtf;
                runGuarded([&] { rtf = RichText::toRtf(read->html, kRichTextTimeout); }, "rich text");
                // The clipboard and the controller's fields are touched on the main queue only.
                queue.post([read, text, rtf = std::move(rtf)] {
                    const auto self = read->self.lock();
                    if (!self) return;
                    // Cleared before the checks below, so a result that is dropped also ends the
                    // converting state.
                    self->convertingRich_ = false;
                    GdkClipboard* board = clipboard();
                    // Without rich text the clipboard keeps its HTML and plain text.
                    if (!rtf || !board || self->richCopy_ != read->copy || gdk_clipboard_get_content(board) != read->content)
                        return;
                    setClipboard(text, read->html, *rtf);
                });
            });
        },
        new Read{weak_from_this(), copy, content, html});
}

// The read finishes after this returns and only the pointer to `commandId` is kept, so pass a
// string that lives on, such as a literal.
void EditorController::pasteAs(const char* commandId) {
    GdkClipboard* board = clipboard();
    if (!board) return;
    struct Paste {
        std::weak_ptr<EditorController> self;
        const char* commandId;
    };
    gdk_clipboard_read_text_async(
        board, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Paste> paste(static_cast<Paste*>(data));
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            // Checked again here, since the controller may have gone or begun another attachment
            // during the read.
            const auto self = paste->self.lock();
            // Without text on the clipboard nothing is sent.
            if (self && text && self->attached_)
                self->call("cmd.execute", {{"commandId", paste->commandId}, {"args", {{"text", text}}}},
                           [](const BridgeResult&) {});
            g_free(text);
        },
        new Paste{weak_from_this(), commandId});
}

// Revalidates the actions whenever the clipboard changes. Later calls do nothing once
// `clipboardWatch_` is set.
void EditorController::watchClipboard() {
    GdkClipboard* board = clipboard();
    if (clipboardWatch_ || !board) return;
    using Weak = std::weak_ptr<EditorController>;
    const gulong handler = g_signal_connect_data(
        board, "changed", G_CALLBACK(+[](GdkClipboard*, gpointer data) {
            if (const auto self = static_cast<Weak*>(data)->lock()) self->validateActions();
        }),
        new Weak(weak_from_this()), +[](gpointer data, GClosure*) { delete static_cast<Weak*>(data); },
        GConnectFlags{});
    g_object_ref(board);
    // Used for its deleter: dropping the last reference disconnects the handler, which also frees
    // the weak pointer given to it. The reference taken above keeps the clipboard valid until
    // then.
    clipboardWatch_ = std::shared_ptr<void>(board, [handler](void* board) {
        g_signal_handler_disconnect(board, handler);
        g_object_unref(board);
    });
}

void EditorController::pasteMarkdown() {
    // Does nothing while a text field has the focus, so the text does not land in the page behind
    // it.
    if (attached_ && !focusedField(window_.get())) pasteAs("pasteMarkdown");
}

void EditorController::pasteMatchingStyle() {
    // Comes before the `attached_` test, so a field can paste even when no page is attached.
    if (GtkWidget* field = focusedField(window_.get())) {
        // A text field of ours pastes plain text anyway.
        gtk_widget_activate_action(field, "clipboard.paste", nullptr);
        return;
    }
    if (attached_) pasteAs("pastePlain");
}

}  // namespace tovra

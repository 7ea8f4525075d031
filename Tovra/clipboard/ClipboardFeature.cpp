// ClipboardFeature.cpp - the explicit clipboard commands, a code block's copy, and rich text added
// to a copy that holds HTML: the page's own copies and Copy Without Styling.
#include "clipboard/ClipboardFeature.hpp"

#include <gtkmm.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "clipboard/RichText.hpp"
#include "clipboard/RichTextConversion.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorLimits.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "editor/WindowKinds.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/Scheduler.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/WeakClosure.hpp"
#include "ui/KeyboardFocus.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Serves a window's copy and paste commands and adds rich text to copies that hold HTML. The
// actions ask the page for its selection and put the reply on the clipboard; pastes read the
// clipboard and send the text to the page as a command. Rich text comes second: the HTML is
// already on the clipboard, is converted on a separate queue, and is put back with RTF only if the
// same copy is still there. Replies and clipboard reads arrive later, so callbacks that need the
// feature hold it weakly and do nothing once it is gone. Without a display there is no clipboard,
// and the callers give up quietly.
GdkClipboard* clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_clipboard(display) : nullptr;
}

/// The reply's String `key`, empty when the reply failed or has another shape.
std::string replyText(const BridgeResult& result, const char* key) {
    if (!result.ok() || !result.value().is_object()) return {};
    const json* value = bridgeField(result.value(), key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A missing key or a value that is not a string counts as empty text, so a malformed message from
// the page does not throw here.
std::string text(const json& payload, const char* key) {
    const json* value = bridgeField(payload, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// The bytes are copied, so data may go away after the call. The caller owns the returned provider.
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
    // Three slots are enough: RTF and HTML when present, and the plain text, which is always
    // offered.
    GdkContentProvider* parts[3];
    gsize count = 0;
    if (!rtf.empty()) parts[count++] = bytesProvider("text/rtf", rtf);
    if (!html.empty()) parts[count++] = bytesProvider("text/html", html);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    g_value_set_string(&value, text.c_str());
    parts[count++] = gdk_content_provider_new_for_value(&value);
    g_value_unset(&value);
    // The union takes over the references to the parts, so they are not released one by one.
    GdkContentProvider* provider = gdk_content_provider_new_union(parts, count);
    gdk_clipboard_set_content(board, provider);
    // The clipboard holds its own reference, so the one from creation is given up here.
    g_object_unref(provider);
}

// Other focused widgets give null, so pastes go to the page unless the keyboard is really in a
// text widget.
GtkWidget* focusedField(Gtk::ApplicationWindow* window) {
    if (!window) return nullptr;
    GtkWidget* focus = KeyboardFocus::field(GTK_ROOT(window->gobj()));
    return focus && (GTK_IS_TEXT(focus) || GTK_IS_TEXT_VIEW(focus)) ? focus : nullptr;
}

// The copy items follow a fresh right click's selection, else the page's.
bool copyable(const CommandFacts& f) {
    return f.attached && !f.fieldActive && (f.freshClick ? f.freshClick->selection : f.selection);
}

// The names have to match the actions added in install. validate applies this table, and rules
// hands out the same one.
constexpr ActionRule kClipboardRules[] = {
    {"copyAsMarkdown", copyable},
    {"copyAsHTML", copyable},
    {"copyWithoutStyling", copyable},
    {"copyAsPlainText", copyable},
    {"pasteMarkdown", [](const CommandFacts& f) { return f.pageTakesTyping() && f.clipboardText; }},
    // Into a field of ours while it has the keyboard, else into the page.
    {"pasteMatchingStyle",
     [](const CommandFacts& f) { return (f.fieldActive ? f.fieldEditable : f.editable()) && f.clipboardText; }},
};

}  // namespace

ClipboardFeature::ClipboardFeature(WindowContext& context) : WindowFeature(context) {}

ClipboardFeature::~ClipboardFeature() = default;

std::shared_ptr<WindowFeature> makeClipboard(WindowContext& context) {
    return std::make_shared<ClipboardFeature>(context);
}

void ClipboardFeature::install(WindowKinds& kinds, Gio::ActionMap& actions) {
    // Kept as a plain pointer for validate, so the action map has to outlive the feature's use of
    // it.
    actions_ = &actions;
    const auto weak = weakFrom(this);
    const auto add = [&](const char* name, void (ClipboardFeature::*run)()) {
        actions.add_action(name, [weak, run] {
            // The action map may keep this handler longer than the feature lives; the lock also
            // keeps the feature alive while the command runs.
            if (const auto self = weak.lock()) (self.get()->*run)();
        });
    };
    add("copyAsMarkdown", &ClipboardFeature::copyAsMarkdown);
    add("copyAsHTML", &ClipboardFeature::copyAsHTML);
    add("copyWithoutStyling", &ClipboardFeature::copyWithoutStyling);
    add("copyAsPlainText", &ClipboardFeature::copyAsPlainText);
    add("pasteMarkdown", &ClipboardFeature::pasteMarkdown);
    add("pasteMatchingStyle", &ClipboardFeature::pasteMatchingStyle);
    kinds.on(PageKind::copyRich, [weak](const BridgeMessage& message) {
        if (const auto self = weak.lock()) self->copyRich(message.payload);
        // Answered even when the feature is gone, so the page is not left waiting.
        message.reply(json::object());
    });
    // A code block's copy button: its text as it is.
    kinds.on(PageKind::codeCopy, [](const BridgeMessage& message) {
        // GDK takes a C string that must be valid UTF-8, so the page's text is put into that form
        // first.
        if (GdkClipboard* board = clipboard()) gdk_clipboard_set_text(board, validUtf8(text(message.payload, "text")).c_str());
        message.reply(json::object());
    });
}

void ClipboardFeature::validate(const CommandFacts& facts) {
    // Started at the first validation and kept from then on; later clipboard changes lead to a new
    // validation through it.
    watchClipboard();
    if (actions_) applyRules(*actions_, kClipboardRules, facts);
}

std::span<const ActionRule> ClipboardFeature::rules() { return kClipboardRules; }

void ClipboardFeature::copyAsMarkdown() {
    if (!context().facts().attached()) return;
    context().call(PageKind::selectionMarkdown, json::object(), [](const BridgeResult& result) {
        const auto text = replyText(result, "text");
        // An empty reply, from a failed call or an empty selection, leaves the clipboard as it
        // was.
        if (!text.empty()) setClipboard(text);
    });
}

void ClipboardFeature::copyAsHTML() {
    if (!context().facts().attached()) return;
    // The HTML source goes on the clipboard as text.
    context().call(PageKind::selectionHtml, json::object(), [](const BridgeResult& result) {
        const auto text = replyText(result, "text");
        if (!text.empty()) setClipboard(text);
    });
}

void ClipboardFeature::copyWithoutStyling() {
    if (context().facts().attached()) copyPlain(true);
}

void ClipboardFeature::copyAsPlainText() {
    if (context().facts().attached()) copyPlain(false);
}

// The plain text and HTML go on the clipboard at once, so a paste need not wait for the
// conversion. Only the rich variant reads the HTML, and only then is RTF added afterwards.
void ClipboardFeature::copyPlain(bool rich) {
    context().call(PageKind::selectionPlain, json::object(), [weak = weakFrom(this), rich](const BridgeResult& result) {
        const auto text = replyText(result, "text");
        if (text.empty()) return;
        const auto html = rich ? replyText(result, "html") : std::string();
        setClipboard(text, html);
        if (const auto self = weak.lock(); self && !html.empty()) self->addRichText(html);
    });
}

void ClipboardFeature::copyRich(const json& payload) {
    // The latest copy of any window: the passes of an older one do nothing.
    const auto copies = context().services().richCopies;
    // The counter is shared between windows. It is raised before the size check, so a copy too
    // large to convert still cancels the waiting passes of an older one.
    const std::uint64_t n = ++*copies;
    const auto html = std::make_shared<const std::string>(text(payload, "html"));
    // A copy of exactly the limit is already left out.
    if (html->size() >= kRichCopyLimit) return;
    const auto& services = context().services();
    for (const auto delay : kRichCopyPasses) {
        // Each pass looks at the clipboard afresh, as the page's own copy may arrive later than
        // its message. The HTML is shared between the passes and not copied for each.
        services.scheduler.after(delay, [n, copies, html, offers = services.offers, weak = weakFrom(this)] {
            GdkClipboard* board = clipboard();
            // Only for the latest copy, and only while the clipboard still holds the page's
            // own copy: never added to what another program copied since.
            if (n != *copies || !board || !gdk_clipboard_is_local(board)) return;
            GdkContentFormats* formats = gdk_clipboard_get_formats(board);
            // Without HTML the page's copy is not there yet, and with RTF an earlier pass has done
            // the work; either way this pass ends.
            if (!gdk_content_formats_contain_mime_type(formats, "text/html") ||
                gdk_content_formats_contain_mime_type(formats, "text/rtf"))
                return;
            // A registered conversion takes the work over. Otherwise the feature converts by
            // itself, unless it is still busy, in which case a second start would make the first
            // result worthless.
            if (auto* conversion = offers->find<RichTextConversion>()) {
                runGuarded([&] { conversion->addRichText(*html); }, "rich copy");
            } else if (const auto self = weak.lock(); self && !self->convertingRich()) {
                self->addRichText(*html);
            }
        });
    }
}

void ClipboardFeature::addRichText(const std::string& html) {
    GdkClipboard* board = clipboard();
    if (!board) return;
    // The copy the rich text is for: a newer copy, ours or another program's, wins.
    GdkContentProvider* content = gdk_clipboard_get_content(board);
    // GDK gives no content provider when another program owns the clipboard, so there is nothing
    // to add to.
    if (!content) return;
    // Each start gets a new number, and a result is used only while its number is the latest.
    const std::uint64_t copy = ++richCopy_;
    struct Read {
        std::weak_ptr<ClipboardFeature> self;
        std::uint64_t copy;
        GdkContentProvider* content;  // compared only, never used
        std::string html;
    };
    // Setting the clipboard replaces all its formats, so the plain text is read first to be
    // offered again beside the HTML and RTF.
    gdk_clipboard_read_text_async(
        board, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the allocation passed as user data, so it is freed on the early returns
            // too.
            std::unique_ptr<Read> read(static_cast<Read*>(data));
            char* plain = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            std::string text = plain ? plain : "";
            g_free(plain);
            const auto self = read->self.lock();
            if (!self || text.empty()) return;
            if (!self->richQueue_) self->richQueue_ = std::make_shared<SerialQueue>();
            const MainQueue& queue = self->context().services().mainQueue;
            // While this is set, the later passes of copyRich leave the running conversion alone.
            self->convertingRich_ = true;
            // Ownership becomes shared so that this task and the one posted back can both hold the
            // request. The main queue is held by reference and has to outlive the task.
            self->richQueue_->async([read = std::shared_ptr<Read>(std::move(read)), text, &queue] {
                std::optional<std::string> rtf;
                runGuarded([&] { rtf = RichText::toRtf(read->html, kRichTextTimeout); }, "rich text");
                // The clipboard and the feature's members are touched only back on the main queue,
                // since GTK is not meant to be used from other threads.
                queue.post([read, text, rtf = std::move(rtf)] {
                    const auto self = read->self.lock();
                    if (!self) return;
                    // Cleared before the checks below, so a result that is dropped does not block
                    // later conversions.
                    self->convertingRich_ = false;
                    GdkClipboard* board = clipboard();
                    // Without rich text the clipboard keeps its HTML and plain text.
                    if (!rtf || !board || self->richCopy_ != read->copy || gdk_clipboard_get_content(board) != read->content)
                        return;
                    setClipboard(text, read->html, *rtf);
                });
            });
        },
        new Read{weakFrom(this), copy, content, html});
}

void ClipboardFeature::pasteAs(const char* commandId) {
    GdkClipboard* board = clipboard();
    if (!board) return;
    struct Paste {
        std::weak_ptr<ClipboardFeature> self;
        // Kept as a bare pointer until the read ends, so callers have to pass a string that lives
        // that long; both pass literals.
        const char* commandId;
    };
    gdk_clipboard_read_text_async(
        board, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Paste> paste(static_cast<Paste*>(data));
            char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
            const auto self = paste->self.lock();
            // Without text on the clipboard nothing is sent.
            if (self && text && self->context().facts().attached())
                self->context().call(PageKind::cmdExecute, {{"commandId", paste->commandId}, {"args", {{"text", text}}}},
                                     [](const BridgeResult&) {});
            // Freed whether or not the text was sent; g_free accepts null.
            g_free(text);
        },
        new Paste{weakFrom(this), commandId});
}

void ClipboardFeature::watchClipboard() {
    GdkClipboard* board = clipboard();
    // Connects once. While there is no display the watch stays empty, so the next validation tries
    // again.
    if (clipboardWatch_ || !board) return;
    const gulong handler = connectWeak(board, "changed", weakFrom(this),
                                       [](ClipboardFeature& self, GdkClipboard*) { self.context().facts().validateActions(); });
    // Keeps the clipboard alive until the deleter below has disconnected the handler from it.
    g_object_ref(board);
    // The pointer serves as a scope guard: when its last owner goes, the handler is disconnected
    // first and the reference released second, as the object must still exist for the first step.
    clipboardWatch_ = std::shared_ptr<void>(board, [handler](void* board) {
        g_signal_handler_disconnect(board, handler);
        g_object_unref(board);
    });
}

void ClipboardFeature::pasteMarkdown() {
    // Markdown is meant for the page, so nothing happens while a text field has the keyboard.
    if (context().facts().attached() && !focusedField(context().gtkWindow())) pasteAs("pasteMarkdown");
}

void ClipboardFeature::pasteMatchingStyle() {
    // The field is tried before the page, so pasting into it works even when no page is attached.
    if (GtkWidget* field = focusedField(context().gtkWindow())) {
        // A text field of ours pastes plain text anyway.
        gtk_widget_activate_action(field, "clipboard.paste", nullptr);
        return;
    }
    if (context().facts().attached()) pasteAs("pastePlain");
}

}  // namespace tovra

// ImagesFeature.cpp - pasted images: the page's image data stored beside the document and linked,
// and the clipboard's image handed to the page, which WebKit's own paste leaves out.
#include "images/ImagesFeature.hpp"

#include <gdk/gdk.h>
#include <glib.h>
#include <gtkmm/applicationwindow.h>

#include <gtkmm/applicationwindow.h>
#include <nlohmann/json.hpp>

#include "assets/Assets.hpp"
#include "assets/AssetStore.hpp"
#include "assets/WebImageFetch.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorServices.hpp"
#include "editor/QuietFiles.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "editor/WindowKinds.hpp"
#include "images/ImagePage.hpp"
#include "images/ImageRewrite.hpp"
#include "images/ImageUploader.hpp"
#include "images/PasteUpload.hpp"
#include "platform/Base64.hpp"
#include "platform/StreamRead.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Carries images between a window's page, its clipboard and the folder where its document keeps
// pictures. Work enters as a window action, a page message or a Paste; the handler looks up the
// current document and services, starts asynchronous work and returns. The outcome goes back
// through the message's reply, or through a page command when the image came from the clipboard.
// Callbacks hold the feature weakly and lock it when they run, so a window closed in the meantime
// costs the alert, not the page's answer.
std::string text(const json& payload, const char* key) {
    const json* value = bridgeField(payload, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Null when there is no default display; imageOnlyType accepts that and reports no image.
GdkClipboard* clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gdk_display_get_clipboard(display) : nullptr;
}

/// The first image type the clipboard offers when it offers no text; empty otherwise.
std::string imageOnlyType(GdkClipboard* board) {
    GdkContentFormats* formats = board ? gdk_clipboard_get_formats(board) : nullptr;
    // Text can be offered as a GType with no MIME name of its own, so this test comes before the
    // MIME list is searched.
    if (!formats || gdk_content_formats_contain_gtype(formats, G_TYPE_STRING)) return {};
    gsize count = 0;
    const char* const* types = gdk_content_formats_get_mime_types(formats, &count);
    std::string image;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view type = types[i];
        // Any text type vetoes the image, even one found earlier in the list: for "image/png",
        // "text/html" the first pass sets `image` and the second still returns empty, which leaves
        // the Paste to the page. The three bare names are X11's names for text.
        if (type.starts_with("text/") || type == "UTF8_STRING" || type == "STRING" || type == "TEXT") return {};
        // The owner's order decides: "image/png" before "image/bmp" gives "image/png".
        if (image.empty() && type.starts_with("image/")) image = type;
    }
    return image;
}

/// True when a dialog of `window` is showing.
bool showsDialog(GtkWindow* window) {
    bool found = false;
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; !found && i < g_list_model_get_n_items(windows); ++i) {
        // g_list_model_get_item returns a new reference, so each turn has to end in the unref,
        // including the turn that finds the dialog.
        auto* other = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
        // A dialog here is another visible toplevel that is transient for `window`; a hidden one,
        // or one belonging to a different window, does not count.
        found = other != window && gtk_window_get_transient_for(other) == window && gtk_widget_get_visible(GTK_WIDGET(other));
        g_object_unref(other);
    }
    return found;
}

// Both write into the note where the page has the caret.
bool imagesTypeIn(const CommandFacts& f) { return f.hasDocument && f.pageTakesTyping(); }

// The one table behind both validate and rules(), so the enabled state and the published rules
// cannot drift apart.
constexpr ActionRule kImageRules[] = {{"insertImage", imagesTypeIn}, {"downloadAllImages", imagesTypeIn}};

}  // namespace

// Offers itself to the rest of the window under two interfaces, so drops and the context menu
// reach it through the context without knowing this class.
ImagesFeature::ImagesFeature(WindowContext& context) : WindowFeature(context) {
    context.provide<FileDrops>(*this);
    context.provide<ImageMenuSource>(*this);
}

ImagesFeature::~ImagesFeature() = default;

std::shared_ptr<WindowFeature> makeImages(WindowContext& context) {
    return std::make_shared<ImagesFeature>(context);
}

// Keeps a plain pointer to the action map for validate, so the map has to outlive the calls to it.
// The handlers differ once the feature is gone: an action then does nothing, while a page request
// is still answered with an error, since the page is waiting for a reply.
void ImagesFeature::install(WindowKinds& kinds, Gio::ActionMap& actions) {
    actions_ = &actions;
    actions.add_action("downloadAllImages", [weak = weakFrom(this)] {
        if (const auto self = weak.lock()) self->downloadAllImages();
    });
    actions.add_action("insertImage", [weak = weakFrom(this)] {
        if (const auto self = weak.lock()) self->insertImage();
    });
    kinds.on(PageKind::assetWrite, [weak = weakFrom(this)](const BridgeMessage& message) {
        if (const auto self = weak.lock()) return self->writeAsset(message);
        message.reply(json{{"error", kNoImageData}});
    });
    kinds.on(PageKind::assetFetch, [weak = weakFrom(this)](const BridgeMessage& message) {
        if (const auto self = weak.lock()) return self->fetchAsset(message);
        message.reply(json{{"error", Localization::title("Only images on the web are downloaded.")}});
    });
    installImageActions(kinds, actions);
}

void ImagesFeature::validate(const CommandFacts& facts) {
    // Facts that arrive before install has run are ignored, as there are no actions to enable yet.
    if (actions_) applyRules(*actions_, kImageRules, facts);
}

std::span<const ActionRule> ImagesFeature::rules() { return kImageRules; }

void ImagesFeature::downloadAllImages(std::function<void(int downloaded, int failed)> done) {
    const auto document = context().document();
    const auto& services = context().services();
    // Leaving here starts no run and does not call `done`; a caller cannot count on it as a
    // completion signal.
    if (!document || document->readOnly() || !services.assets || !services.webImages) return;
    const auto weak = weakFrom(this);
    // Gathers what the run needs: the settings, a way to fetch one address, and a way to report
    // failures. The fetch holds the document itself, not the feature, so the run can finish after
    // the window has closed.
    ImageRewrite::Download download{
        services.defaults,
        [fetcher = services.webImages, store = services.assets, document](const std::string& address, auto stored) {
            // Success and failure are reduced to a path or nothing; the reason for a single
            // failure is not passed on, and the user sees only the totals.
            Assets::fetch(*fetcher, *store, address, document, [stored](Assets::FetchReply fetched) {
                stored(fetched.ok() ? std::optional(fetched.path) : std::nullopt);
            });
        },
        // Shown on the window while it is there; the run goes on without it.
        [weak](int failed, int total) {
            const auto self = weak.lock();
            if (!self) return;
            // The sentence is built in two steps, the total first: 2 failures among 5 images give
            // "of 5 web images", then "2 of 5 web images could not be downloaded."
            const auto of = Localization::format("of %@ web images", {std::to_string(total)});
            self->context().presentError(
                Localization::format("%@ %@ could not be downloaded.", {std::to_string(failed), of}),
                Localization::title("The original image links are unchanged."));
        }};
    // An empty std::function throws when called, so a missing `done` is replaced by one that does
    // nothing.
    ImageRewrite::downloadAllImages(windowPage(weak, context()), document, std::move(download),
                                    done ? std::move(done) : [](int, int) {});
}

namespace {

/// Moves through the application's file operations, with no undo step.
ImageRewrite::MoveFile quietMove(const EditorServices& services) {
    // QuietFiles is looked up at each move, not when the function is made, because an undo or redo
    // may run it much later. The result is true only if the service was found and moveQuietly
    // returned no error; without the service the move counts as failed.
    return [offers = services.offers](const std::filesystem::path& from, const std::filesystem::path& to) {
        auto* files = offers->find<QuietFiles>();
        return files && !files->moveQuietly(from, to);
    };
}

}  // namespace

void ImagesFeature::rewriteImage(const std::string& from, const std::string& to, std::optional<RenameRecord> rename,
                                 std::function<void(std::optional<int>)> changed) {
    std::optional<ImageRewrite::Rename> renamed;
    // Without a record this stays a plain link rewrite. With one, the record travels together with
    // the function that can move the file, so the links and the file name can be undone as a pair.
    if (rename) renamed = ImageRewrite::Rename{std::move(*rename), quietMove(context().services())};
    ImageRewrite::rewriteImage(windowPage(weakFrom(this), context()), from, to, context().document(), std::move(renamed),
                               std::move(changed));
}

void ImagesFeature::takeBackRename(const RenameRecord& record) {
    ImageRewrite::takeBack(record, quietMove(context().services()));
}

void ImagesFeature::fetchAsset(const BridgeMessage& message) {
    const auto document = context().document();
    const auto& services = context().services();
    if (!document || !services.assets || !services.webImages)
        return message.reply(json{{"error", Localization::title("Only images on the web are downloaded.")}});
    Assets::fetch(*services.webImages, *services.assets, text(message.payload, "url"), document,
                  [weak = weakFrom(this), message](Assets::FetchReply fetched) {
                      // The page gets the reference to write into the note and, separately, the
                      // path of the stored file.
                      if (fetched.ok()) return message.reply(json{{"src", fetched.src}, {"path", fetched.path.string()}});
                      // The description is copied out because the reply may run only when the
                      // alert is done, after `fetched` is gone.
                      const auto description = fetched.error->description();
                      const auto reply = [message, description] { message.reply(json{{"error", description}}); };
                      // A download that could not be written is the document's failure: shown.
                      if (const auto self = weak.lock(); self && fetched.writeFailed)
                          return self->context().presentError(fetched.error->message, fetched.error->suggestion, reply);
                      // Reached when the download itself failed or the window has gone: the page
                      // hears of it at once, with no alert.
                      reply();
                  });
}

// Called when the upload of a pasted image fails. With the window hidden or another dialog up, the
// alert is dropped, not queued; the picture is not lost, since writeAsset stored the file before
// the upload began.
void ImagesFeature::showUploadFailure(const AppError& error) {
    Gtk::ApplicationWindow* window = context().gtkWindow();
    if (!window || !window->get_visible()) return;
    if (showsDialog(GTK_WINDOW(window->gobj()))) return;
    context().presentError(error.message, error.suggestion);
}

// Runs in stages: decode the page's base64, store the bytes, work out the reference from the
// document's path, then either reply with it or try an upload first.
void ImagesFeature::writeAsset(const BridgeMessage& message) {
    const json* data = bridgeField(message.payload, "data");
    // get_ref reads the encoded string in place, avoiding a copy of what may be a large image. The
    // byte limit goes to the decoder.
    auto bytes = data && data->is_string() ? decodeBase64(data->get_ref<const std::string&>(), kMaxImageBytes)
                                           : std::nullopt;
    const auto document = context().document();
    const auto& services = context().services();
    // Data that is absent, not a string, undecodable or empty gets the same answer as a window
    // with no document or store.
    if (!bytes || bytes->empty() || !document || !services.assets)
        return message.reply(json{{"error", kNoImageData}});
    const auto name = Assets::fileName(text(message.payload, "name"), text(message.payload, "type"));
    const std::weak_ptr<MarkdownDocument> weakDocument = document;
    // The bytes sit behind a shared_ptr so that copies of the supplier share one buffer. The
    // supplier moves them out, so only its first call yields the image. The settings are captured
    // by reference and must outlive the store operation.
    services.assets->storeFile(
        [bytes = std::make_shared<std::string>(std::move(*bytes))] { return SuppliedBytes{std::move(*bytes), {}}; },
        name, *document,
        [weak = weakFrom(this), weakDocument, message, &defaults = services.defaults](StoredFile stored) {
            if (!stored.ok()) {
                const auto description = stored.error->description();
                const auto reply = [message, description] { message.reply(json{{"error", description}}); };
                if (const auto self = weak.lock())
                    return self->context().presentError(stored.error->message, stored.error->suggestion, reply);
                return reply();
            }
            // The reference is taken from where the document is now: a save meanwhile counts.
            const auto document = weakDocument.lock();
            // If the document has closed since, the reference is made without a document path.
            const auto src = Assets::reference(defaults, stored.file, document ? document->filePath() : std::nullopt);
            const auto self = weak.lock();
            // An upload needs all four: a live window, an uploader service, a chosen kind and the
            // upload-on-paste setting. Lacking any one, the page gets the local reference straight
            // away.
            if (!self || !self->context().services().uploader || defaults.get(keys::imageUploader) == UploaderKind::none ||
                !defaults.get(keys::imageUploadOnPaste))
                return message.reply(json{{"src", src}});
            const auto& services = self->context().services();
            // `src` goes along as the answer to fall back on. The upload function holds the
            // uploader and the file rather than the feature, which is needed only to show a
            // failure.
            PasteUpload::start(
                services.scheduler,
                [uploader = services.uploader, file = stored.file](std::function<void(UploadResult)> done) {
                    uploader->upload(file, std::move(done));
                },
                src, [message](std::string answer) { message.reply(json{{"src", answer}}); },
                [weak](const AppError& error) {
                    if (const auto self = weak.lock()) self->showUploadFailure(error);
                });
        });
}

// True means the read was started, not that an image arrived: if the clipboard then yields
// nothing, the Paste has still been taken and nothing is inserted.
bool ImagesFeature::paste() {
    if (!context().facts().attached()) return false;
    const auto type = imageOnlyType(clipboard());
    if (type.empty()) return false;
    pasteClipboardImage(type);
    return true;
}

void ImagesFeature::pasteClipboardImage(const std::string& type) {
    struct Read {
        std::weak_ptr<ImagesFeature> feature;
        std::string type;
    };
    // GDK's callback carries only a raw pointer, so the state is allocated here and owned by the
    // callback, which wraps it in a unique_ptr first and so frees it on the early return too.
    auto* read = new Read{weakFrom(this), type};
    const char* types[] = {read->type.c_str(), nullptr};
    gdk_clipboard_read_async(
        clipboard(), types, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Read> read(static_cast<Read*>(data));
            // Null means the clipboard could not supply the type, for instance because its
            // contents changed; the paste then ends without a message.
            GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
            if (!stream) return;
            // Read without blocking and given up as soon as it is larger than a write stores;
            // handed to the page if the tab is still there.
            readStream(stream, kMaxImageBytes, nullptr, [read = std::shared_ptr<Read>(std::move(read))](std::optional<std::string> bytes) {
                // The window may have closed or lost its page during the read, so the check made
                // in paste is repeated before calling the page.
                const auto feature = read->feature.lock();
                if (!bytes || bytes->empty() || !feature || !feature->context().facts().attached()) return;
                // The encoded text belongs to this function. The JSON value copies it while the
                // call is made, which is why g_free may follow directly.
                gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes->data()), bytes->size());
                feature->context().call(PageKind::cmdExecute,
                                        json{{"commandId", "pasteImage"}, {"args", {{"data", encoded}, {"type", read->type}}}},
                                        [](const BridgeResult&) {});
                g_free(encoded);
            });
        },
        read);
}

}  // namespace tovra

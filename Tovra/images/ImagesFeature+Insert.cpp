// ImagesFeature+Insert.cpp - drops on the page and the image form: what the clipboard holds is
// read once, before the form opens, as GTK's clipboard answers only later, and waited for only
// so long.
#include "images/ImagesFeature.hpp"

#include <gdk/gdk.h>
#include <glibmm/miscutils.h>
#include <gtkmm.h>

#include <utility>

#include <nlohmann/json.hpp>

#include "assets/AssetStore.hpp"
#include "assets/WebImageFetch.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/AppDocuments.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorTab.hpp"
#include "editor/PopoverHost.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "images/DropText.hpp"
#include "images/FileDrop.hpp"
#include "images/ImageForm.hpp"
#include "images/ImageInsert.hpp"
#include "images/ImagePage.hpp"
#include "platform/AppError.hpp"
#include "platform/Scheduler.hpp"
#include "platform/StreamRead.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "ui/Alert.hpp"
#include "ui/FileChooser.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Takes images and files into the document from drops and from the image form. A drop is turned
// into material, the user is asked about Markdown files where needed, and performDrop hands it to
// FileDrop with the window's effects. For the form, the page first sets a mark and reports the
// place, then the clipboard is read into one snapshot, and only then does the form open, with an
// ImageInsert carrying out what is chosen. These steps answer later, so each callback finds the
// feature through a weak pointer and gives up when it has gone.
enum AskResponse { kOpen = 1, kLink = 2 };

/// Reads the clipboard's text, file list and first image, each when offered; `done` gets them
/// once, with what has come by then when the clipboard's owner stays silent past `wait`.
void readSnapshot(GdkClipboard* board, Scheduler& scheduler, Clock::Duration wait, std::function<void(ClipboardSnapshot)> done) {
    struct Reading {
        ClipboardSnapshot snapshot;
        // Counts the reads under way plus one for readSnapshot itself, so an early answer can't
        // deliver before the other reads have been started. With text and an image offered it
        // rises to 3, the closing finish() makes it 2, and the two answers bring it to 0.
        int pending = 1;
        // Doubles as the sign that the result is still wanted: deliver empties it, and the read
        // callbacks store nothing once it is empty.
        std::function<void(ClipboardSnapshot)> done;
        GCancellable* cancel = g_cancellable_new();
        TimerHandle timer;
        Reading() = default;
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        ~Reading() { g_object_unref(cancel); }
        // Hands the snapshot over once. Cancelled reads still call back and count down, so the
        // count can reach zero after a timeout; the empty done then ends the second call. It is
        // emptied before it is called, so a call back into this object finds it empty too.
        void deliver() {
            if (!done) return;
            timer.cancel();
            g_cancellable_cancel(cancel);
            std::exchange(done, nullptr)(std::move(snapshot));
        }
        void finish() {
            if (--pending == 0) deliver();
        }
    };
    const auto held = std::make_shared<Reading>();
    held->done = std::move(done);
    GdkContentFormats* formats = board ? gdk_clipboard_get_formats(board) : nullptr;
    // No clipboard or no formats: the count goes from 1 to 0 and the caller gets an empty snapshot
    // before this function returns.
    if (!formats) return held->finish();
    using Held = std::shared_ptr<Reading>;
    if (gdk_content_formats_contain_gtype(formats, G_TYPE_STRING)) {
        ++held->pending;
        // GTK's callback carries one raw pointer, so each read gets a shared pointer of its own on
        // the heap. The callback takes it back into a unique_ptr, which frees it on every way out;
        // until then it keeps the Reading alive.
        gdk_clipboard_read_text_async(board, held->cancel, [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Held> held(static_cast<Held*>(data));
            // A null text means a failed or cancelled read. It still counts as finished, or the
            // snapshot would wait for the timer.
            if (char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)) {
                if ((*held)->done) (*held)->snapshot.text = text;
                g_free(text);
            }
            (*held)->finish();
        }, new Held(held));
    }
    if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST)) {
        ++held->pending;
        gdk_clipboard_read_value_async(board, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, held->cancel,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Held> held(static_cast<Held*>(data));
                // The value belongs to the clipboard and isn't freed here; the paths are new
                // strings and are.
                const GValue* value = gdk_clipboard_read_value_finish(GDK_CLIPBOARD(source), result, nullptr);
                if (value && (*held)->done)
                    for (GSList* l = static_cast<GSList*>(g_value_get_boxed(value)); l; l = l->next)
                        if (char* path = g_file_get_path(G_FILE(l->data))) {
                            (*held)->snapshot.files.emplace_back(path);
                            g_free(path);
                        }
                (*held)->finish();
            }, new Held(held));
    }
    gsize count = 0;
    const char* const* types = gdk_content_formats_get_mime_types(formats, &count);
    for (gsize i = 0; i < count; ++i) {
        // The first image type in the offered order is read and the loop then ends. From
        // "text/html", "image/png" and "image/jpeg" only the PNG is asked for. The type is noted
        // before any bytes arrive, so a snapshot can hold imageType without imageBytes.
        if (!g_str_has_prefix(types[i], "image/")) continue;
        held->snapshot.imageType = types[i];
        ++held->pending;
        const char* wanted[] = {types[i], nullptr};
        gdk_clipboard_read_async(board, wanted, G_PRIORITY_DEFAULT, held->cancel,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Held> held(static_cast<Held*>(data));
                GInputStream* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
                if (!stream) return (*held)->finish();
                // An image larger than a write stores is given up as soon as it is seen to be.
                readStream(stream, ImagesFeature::kMaxImageBytes, (*held)->cancel, [held = *held](std::optional<std::string> bytes) {
                    if (bytes && held->done) held->snapshot.imageBytes = std::move(*bytes);
                    held->finish();
                });
            }, new Held(held));
        break;
    }
    // More than 1 means that at least one read was started; otherwise the finish() below delivers
    // at once and no timer is needed. The timer belongs to the Reading, so its callback holds it
    // weakly to avoid a cycle that would keep both alive.
    if (held->pending > 1)
        held->timer = scheduler.after(wait, [weak = std::weak_ptr<Reading>(held)] {
            if (const auto reading = weak.lock()) {
                g_debug("the clipboard's owner did not answer in time");
                reading->deliver();
            }
        });
    // Gives back the count held for this function. From here on the last read to answer, or the
    // timer, delivers.
    held->finish();
}

}  // namespace

void ImagesFeature::dropOnPage(DropRequest request) {
    drop(std::move(request), [weak = weakFrom(this)](const std::filesystem::path& folder) {
        // The tab is looked up only when a folder has to be opened, which may be after the
        // question about Markdown files has been answered.
        if (const auto self = weak.lock())
            if (auto* tab = self->context().find<EditorTab>()) tab->openFolderAt(folder);
    });
}

void ImagesFeature::drop(DropRequest request, std::function<void(const std::filesystem::path&)> makeRoot) {
    auto material = FileDrop::material(request);
    Gtk::ApplicationWindow* window = context().gtkWindow();
    // The question needs both files to ask about and a window to show it in. Without either, the
    // material goes on with the choice FileDrop::material gave it.
    if (request.askAbout.empty() || !window) return performDrop(std::move(material), std::move(makeRoot));
    // The answer overrides the material's Markdown choice for this drop. No answer means the whole
    // drop is abandoned, including files that the question wasn't about. The handler moves its
    // captures out, so it can serve only one answer.
    askAboutMarkdown(request.askAbout, [weak = weakFrom(this), material = std::move(material),
                                        makeRoot = std::move(makeRoot)](std::optional<DropMarkdown> answer) mutable {
        const auto self = weak.lock();
        if (!self || !answer) return;
        material.markdown = *answer;
        self->performDrop(std::move(material), std::move(makeRoot));
    });
}

void ImagesFeature::askAboutMarkdown(const std::vector<std::filesystem::path>& notes,
                                     std::function<void(std::optional<DropMarkdown>)> done) {
    Gtk::ApplicationWindow* window = context().gtkWindow();
    AlertOptions alert;
    // One file is asked about by name, several by their number: three files give "Open 3 documents
    // or insert links?". The caller makes sure that the list isn't empty.
    if (notes.size() == 1) {
        alert.message = Localization::format("Open “%@” or insert a link?", {notes.front().filename().string()});
        alert.buttons = {{Localization::title("Open"), kOpen}, {Localization::title("Insert Link"), kLink}};
    } else {
        alert.message = Localization::format("Open %@ documents or insert links?", {std::to_string(notes.size())});
        alert.buttons = {{Localization::title("Open"), kOpen}, {Localization::title("Insert Links"), kLink}};
    }
    alert.buttons.push_back({Localization::title("Cancel"), int(Gtk::ResponseType::CANCEL)});
    alert.defaultResponse = kOpen;
    alert.kind = AlertKind::question;
    alert.parent = window;
    alert.closesWithParent = true;
    // Made before the alert because the response handler reads it, and appended afterwards because
    // only then is there a dialog to hold it.
    auto* again = Gtk::make_managed<Gtk::CheckButton>(Localization::title("Don’t ask again"));
    auto& dialog = showAlert(alert, [again, done = std::move(done), &defaults = context().services().defaults](int response) {
        // Any response other than the two choices counts as Cancel. This comes before the check
        // box is read, so cancelling with the box ticked doesn't store a preference.
        if (response != kOpen && response != kLink) return done(std::nullopt);
        const auto answer = response == kOpen ? DropMarkdown::open : DropMarkdown::link;
        if (again->get_active()) defaults.set(keys::dropMarkdown, answer);
        done(answer);
    });
    dialog.get_message_area()->append(*again);
}

void ImagesFeature::performDrop(FileDrop::Material material, std::function<void(const std::filesystem::path&)> makeRoot) {
    const auto& services = context().services();
    // Without a store there is nowhere to put files, and the drop ends without a message.
    if (!services.assets) return;
    const auto weak = weakFrom(this);
    FileDrop::Effects effects;
    effects.open = [offers = services.offers](const std::filesystem::path& note) {
        // The application's documents are looked up when a note is opened, so a withdrawn offer
        // means that nothing is opened.
        if (auto* documents = offers->find<AppDocuments>()) documents->openDocument(note);
    };
    // May be empty: the image form's drops come without a way to open a folder as the root.
    effects.makeRoot = std::move(makeRoot);
    effects.failed = [weak](const AppError& error) {
        if (const auto self = weak.lock()) self->context().presentError(error.message, error.suggestion);
    };
    FileDrop::perform(windowPage(weak, context()), *services.assets, services.defaults, std::move(material), std::move(effects));
}

void ImagesFeature::insertImage() {
    const auto document = context().document();
    // Stops for a page that isn't attached or a document that is read-only. Having no document
    // doesn't stop here; showImageForm clears the page's mark in that case.
    if (!context().facts().attached() || (document && document->readOnly())) return;
    context().call(PageKind::dropMark, json::object(), [weak = weakFrom(this)](const BridgeResult& result) {
        const auto self = weak.lock();
        if (!self || !result.ok() || !result.value().is_object()) return;
        const json& value = result.value();
        const auto mark = value.find("mark");
        // A mark of 0 counts as no mark. Without one there is no place to insert at, so the form
        // isn't opened.
        if (mark == value.end() || !mark->is_number() || mark->get<std::int64_t>() == 0) return;
        const auto text = value.find("text");
        const auto rect = value.find("rect");
        // Stays empty for a new image. When the page reports an image with a source, the form
        // opens to replace that one.
        std::optional<std::string> src;
        if (const auto image = value.find("image"); image != value.end() && image->is_object())
            if (const auto found = image->find("src"); found != image->end() && found->is_string()) src = found->get<std::string>();
        self->showImageForm(mark->get<std::int64_t>(), text != value.end() && text->is_string() ? text->get<std::string>() : "",
                            rect != value.end() && rect->is_object() ? *rect : json::object(), src);
    });
}

void ImagesFeature::showImageForm(std::int64_t mark, const std::string& alt, const json& rect,
                                  const std::optional<std::string>& replacing) {
    if (!context().document()) {
        // Nothing can go in: the placeholder goes.
        context().call(PageKind::dropInsert, json{{"mark", mark}, {"text", ""}}, [](const BridgeResult&) {});
        return;
    }
    GdkDisplay* display = gdk_display_get_default();
    // The generation is noted before the clipboard is read and compared afterwards. If it has
    // changed in between, the mark is taken as out of date and the form doesn't open.
    const auto generation = context().facts().generation();
    // Without a display the clipboard is null, which gives an empty snapshot, so the form can
    // still open.
    readSnapshot(display ? gdk_display_get_clipboard(display) : nullptr, context().services().scheduler, kClipboardWait,
                 [weak = weakFrom(this), mark, alt, rect, replacing, generation](ClipboardSnapshot snapshot) {
                     const auto self = weak.lock();
                     if (self && self->context().facts().generation() == generation)
                         self->openImageForm(mark, alt, rect, replacing, std::move(snapshot));
                 });
}

ImageInsert::Env ImagesFeature::imageEnv() {
    const auto weak = weakFrom(this);
    ImageInsert::Env env;
    env.page = windowPage(weak, context());
    env.home = Glib::get_home_dir();
    env.drop = [weak](FileDrop::Material material) {
        if (const auto self = weak.lock()) self->performDrop(std::move(material), {});
    };
    // The return value says whether a download was begun: after false, reply isn't called and the
    // caller has to do without it. After true, reply gets the new source, or nothing if the fetch
    // failed. The setting is read for each download, so a change applies to a form that is already
    // open.
    env.download = [weak](const std::string& address, auto reply) {
        const auto self = weak.lock();
        const auto document = self ? self->context().document() : nullptr;
        if (!document) return false;
        const auto& services = self->context().services();
        if (!services.defaults.get(keys::downloadWebImages) || !services.webImages || !services.assets) return false;
        Assets::fetch(*services.webImages, *services.assets, address, document, [reply](Assets::FetchReply fetched) {
            reply(fetched.ok() ? std::optional(fetched.src) : std::nullopt);
        });
        return true;
    };
    // A chooseImages_ that has been set goes before the dialog. With neither it nor a window,
    // env.choose stays empty.
    if (chooseImages_) {
        env.choose = chooseImages_;
    } else if (context().gtkWindow()) {
        env.choose = [weak](std::function<void(std::vector<std::filesystem::path>)> chosen) {
            const auto self = weak.lock();
            Gtk::ApplicationWindow* window = self ? self->context().gtkWindow() : nullptr;
            // The window may have closed since the Env was made; an empty list still answers the
            // caller.
            if (!window) return chosen({});
            FileChooserOptions options;
            options.parent = window;
            options.accept = Localization::title("Insert");
            options.filter = ChooserFilter{Localization::title("Images"), {"image/*"}, {}};
            // The dialog starts in the folder of a saved document; an unsaved one leaves the start
            // folder unset.
            if (const auto document = self->context().document(); document && document->filePath())
                options.startFolder = document->filePath()->parent_path();
            chooseFilesToOpen(options, std::move(chosen));
        };
    }
    return env;
}

void ImagesFeature::openImageForm(std::int64_t mark, const std::string& alt, const json& rect,
                                  const std::optional<std::string>& replacing, ClipboardSnapshot snapshot) {
    auto env = imageEnv();
    // When an image is being replaced, its own source fills the field and the clipboard's text
    // isn't used.
    const std::string prefill = replacing ? *replacing : DropText::prefill(snapshot.text.value_or(""), env.home);
    auto picture = pasteboardImage(snapshot);
    // Has to be read here, as the picture is moved into the ImageInsert on the next line.
    const bool offered = picture.has_value();
    const auto run = std::make_shared<ImageInsert>(std::move(env), mark, std::move(picture), replacing);
    // An earlier image form is closed before this one goes on, so that its own ImageInsert gets
    // its closed() call. This also happens when no new form follows.
    if (Gtk::Popover* previous = context().popovers().popover(PopoverSlot::image)) previous->popdown();
    // With forms turned off, a new image goes in without questions. Replacing an image still opens
    // the form.
    if (!replacing && !context().services().defaults.get(keys::insertForms)) return run->skip(alt);
    // A missing or non-numeric entry counts as 0, so an empty rect gives a point at the origin
    // instead of an exception.
    const auto number = [&](const char* key) {
        const auto found = rect.find(key);
        return found != rect.end() && found->is_number() ? found->get<double>() : 0.0;
    };
    // The width is fixed at 1, so the popover points at the start of the place and not at its
    // middle. A rect with x 40, y 120, width 300 and height 18 becomes 40, 120, 1, 18.
    const json at{{"x", number("x")}, {"y", number("y")}, {"width", 1}, {"height", number("height")}};
    const auto anchor = context().popovers().viewRect(at, 0);
    auto* form = Gtk::make_managed<ImageForm>(prefill, alt, offered, replacing.has_value(),
        [run](ImageForm::Action action, const std::string& address, const std::string& description, std::optional<int> size) {
            // The two Action enums are matched by number alone, so their values have to stay in
            // step when one of them changes.
            run->act(static_cast<ImageInsert::Action>(action), address, description, size);
        });
    // The handlers share the ImageInsert, which keeps it alive as long as the form. It hears of
    // the closing first, then the focus returns to the editor with a token taken before the form
    // was shown.
    form->signal_closed().connect([run, weak = weakFrom(this), token = PopoverToken::of(context())] {
        run->closed();
        if (const auto self = weak.lock()) self->context().popovers().focusEditor(token);
    });
    context().popovers().presentPopover(PopoverSlot::image, *form, anchor);
    g_debug("image form shown");
}

}  // namespace tovra

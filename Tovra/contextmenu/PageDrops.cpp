// PageDrops.cpp - the pane's drop target: a drop is read without waiting on the other
// application, then planned and handed to the drop service.
#include "contextmenu/PageDrops.hpp"

#include <gtkmm.h>
#include <webkit/webkit.h>

#include <algorithm>

#include "contextmenu/DropPlan.hpp"
#include "editor/EditorLimits.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/FileDrops.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "platform/Guarded.hpp"
#include "platform/StreamRead.hpp"
#include "platform/WeakClosure.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "storage/NoteFiles.hpp"
#include "TovraCore/Functions.hpp"
#include "web/EditorWebView.hpp"

namespace tovra {

// Takes drops on the editor pane ahead of the web view, reads them asynchronously and hands a
// planned request to FileDrops. watchDrops installs one drop target whose handlers accept the
// drag, report the action, and start a read on the drop; the read's callback builds the content
// and calls finish. The state is owned by PageDrops and reached through weak references, because a
// read can complete after PageDrops is gone. Once a read has started, each outcome in its
// callbacks must end in gdk_drop_finish, with action 0 as the refusal.
struct PageDrops::State {
    WindowContext& context;
    // Set once the target is installed, so that a later watchDrops does not add a second one.
    bool watched = false;
};

namespace {

std::vector<std::string> mimeTypes(GdkDrop* drop) {
    std::vector<std::string> out;
    GdkContentFormats* formats = gdk_drop_get_formats(drop);
    gsize count = 0;
    const char* const* types = gdk_content_formats_get_mime_types(formats, &count);
    for (gsize i = 0; i < count; ++i) out.emplace_back(types[i]);
    // A file list is offered as a GType and not as a MIME type, so it is added under a name the
    // DropPlan tests can match.
    if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_FILE_LIST)) out.emplace_back("GdkFileList");
    return out;
}

/// One drop being read.
struct PendingDrop {
    // Weak, so that a slow read does not keep the state alive; the callbacks lock it before they
    // touch the context.
    std::weak_ptr<PageDrops::State> drops;
    GdkDrop* drop;  // one reference
    std::pair<double, double> at;
    bool link = false;
    DropMarkdown mode = DropMarkdown::open;
    // There is no null check, so drop must be set right after the struct is made, as the drop
    // handler does.
    ~PendingDrop() { g_object_unref(drop); }
};

void finish(const std::shared_ptr<PendingDrop>& pending, DropContent content, WindowContext& context) {
    auto* drops = context.find<FileDrops>();
    if (content.empty() || !drops) {
        // A failed or oversized read arrives here as empty content and is refused like a drop
        // without a FileDrops service.
        gdk_drop_finish(pending->drop, GdkDragAction(0));
        return;
    }
    // A drag from the sidebar links without offering the link action.
    gdk_drop_finish(pending->drop, gdk_drop_get_actions(pending->drop) == GDK_ACTION_LINK ? GDK_ACTION_LINK : GDK_ACTION_COPY);
    // The data is in memory by now, so the drop is finished first and the source does not wait for
    // the insertion. A drag that also offers move is answered with copy, which leaves the source's
    // data in place.
    auto request = DropPlan::plan(std::move(content), pending->link, pending->at, pending->mode, noteExtensions());
    runGuarded([&] { drops->dropOnPage(std::move(request)); }, "drop");
}

/// Reads `stream` into memory without waiting on it: the other application may be slow to
/// write, or stop writing. Takes the stream; `done` gets the bytes, empty on a failure or as soon
/// as they are more than an image may be.
void readAll(GInputStream* stream, std::function<void(std::string)> done) {
    readStream(stream, kMaxImageBytes, nullptr, [done = std::move(done)](std::optional<std::string> bytes) {
        // Failure and emptiness become the same value, so callers have a single case to refuse.
        done(bytes ? std::move(*bytes) : std::string());
    });
}

}  // namespace

PageDrops::PageDrops(WindowContext& context) : state_(std::make_shared<State>(State{context})) {}

PageDrops::~PageDrops() = default;

void PageDrops::watchDrops() {
    EditorPane* pane = state_->context.editorPane();
    // With no pane yet, watched stays false and a later call can still install the target.
    if (state_->watched || !pane) return;
    state_->watched = true;
    GdkContentFormats* formats = gdk_content_formats_new_for_gtype(GDK_TYPE_FILE_LIST);
    // The target takes the formats.
    GtkDropTargetAsync* target = gtk_drop_target_async_new(formats, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE));
    // In the capture phase the pane sees the drag before the web view inside it does.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    using Weak = WeakClosure<State>;
    gpointer weak = Weak::make(state_);
    const auto accept = +[](GtkDropTargetAsync*, GdkDrop* drop, gpointer data) -> gboolean {
        const auto self = Weak::lock(data);
        // The lock fails once PageDrops is destroyed, and the drag is then declined.
        if (!self || !self->context.facts().attached()) return false;
        // Declined drops, text among them, go on to the web view.
        if (self->context.find<FileDrops>()) return DropPlan::takes(mimeTypes(drop));
        // Until files are taken, local files are held here and refused: WebKit would paste the
        // paths our own drags carry as text.
        return DropPlan::carriesLocalFiles(mimeTypes(drop));
    };
    const auto motion = +[](GtkDropTargetAsync*, GdkDrop* drop, double, double, gpointer data) -> GdkDragAction {
        const auto self = Weak::lock(data);
        if (!self || !self->context.find<FileDrops>()) return GdkDragAction(0);
        // Equality, not a bit test: link is answered when it is the sole action offered, and copy
        // for link together with copy.
        return gdk_drop_get_actions(drop) == GDK_ACTION_LINK ? GDK_ACTION_LINK : GDK_ACTION_COPY;
    };
    const auto onDrop = +[](GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer data) -> gboolean {
        const auto self = Weak::lock(data);
        if (!self || !self->context.web()) return false;
        if (!self->context.find<FileDrops>()) {
            // Reached by the local files that accept held back. Returning true after the refusal
            // keeps the drop from going on to WebKit.
            gdk_drop_finish(drop, GdkDragAction(0));
            return true;
        }
        auto pending = std::make_shared<PendingDrop>();
        pending->drops = self;
        // The extra reference keeps the drop usable until the asynchronous read ends; PendingDrop
        // releases it.
        pending->drop = GDK_DROP(g_object_ref(drop));
        double vx = x, vy = y;
        GtkWidget* pane = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(target));
        // The event point is relative to the pane, while pagePoint wants view coordinates. With
        // the view 40 below the pane's top and zoom 2, a drop at (200, 140) becomes (200, 100),
        // then (100, 50).
        gtk_widget_translate_coordinates(pane, self->context.web()->widget(), x, y, &vx, &vy);
        pending->at = DropPlan::pagePoint(vx, vy, self->context.facts().pageZoom());
        const auto types = mimeTypes(drop);
        // Link, mode and point are fixed at the moment of the drop, so changes during the read do
        // not affect it.
        pending->link = DropPlan::linking(gdk_drop_get_actions(drop) == GDK_ACTION_LINK, types);
        pending->mode = self->context.services().defaults.get(keys::dropMarkdown);
        const auto has = [&](std::string_view type) { return std::find(types.begin(), types.end(), type) != types.end(); };
        struct Read {
            std::shared_ptr<PendingDrop> pending;
            std::string mime;
        };
        // A file list wins over other formats offered beside it, so its addresses are not read as
        // links.
        if (has("GdkFileList")) {
            gdk_drop_read_value_async(drop, GDK_TYPE_FILE_LIST, G_PRIORITY_DEFAULT, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    // The callback takes over the Read allocated for the call, so each return path
                    // frees it.
                    std::unique_ptr<Read> read(static_cast<Read*>(data));
                    // The value belongs to the drop and is not freed here. Null on failure leaves
                    // files empty, which finish refuses.
                    const GValue* value = gdk_drop_read_value_finish(GDK_DROP(source), result, nullptr);
                    std::vector<std::filesystem::path> files;
                    if (value)
                        for (GSList* l = static_cast<GSList*>(g_value_get_boxed(value)); l; l = l->next)
                            if (char* path = g_file_get_path(G_FILE(l->data))) {
                                // Files without a local path were skipped by the test above, so a
                                // list of those alone is refused too.
                                files.emplace_back(path);
                                g_free(path);
                            }
                    const auto self = read->pending->drops.lock();
                    if (self) finish(read->pending, DropPlan::choose(std::move(files), {}, std::nullopt), self->context);
                    else gdk_drop_finish(read->pending->drop, GdkDragAction(0));
                },
                new Read{pending, {}});
            return true;
        }
        const auto links = DropPlan::linkType(types);
        const auto image = DropPlan::imageType(types);
        // At most one of the two is set: linkType gives none when an image type is offered, and
        // imageType needs one.
        const std::string mime = links ? *links : image ? *image : std::string();
        // accept may have let such a drag in: image/png beside text/html passes takes, yet neither
        // type can be read.
        if (mime.empty()) return false;
        const char* wanted[] = {mime.c_str(), nullptr};
        gdk_drop_read_async(drop, wanted, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Shared and not unique, because the lambda below is stored in a std::function,
                // which needs a copyable callable.
                std::shared_ptr<Read> read(static_cast<Read*>(data));
                GInputStream* stream = gdk_drop_read_finish(GDK_DROP(source), result, nullptr, nullptr);
                if (!stream) return gdk_drop_finish(read->pending->drop, GdkDragAction(0));
                readAll(stream, [read](std::string bytes) {
                    const auto self = read->pending->drops.lock();
                    if (!self) return gdk_drop_finish(read->pending->drop, GdkDragAction(0));
                    DropContent content;
                    // The MIME type chosen at the drop tells links from image bytes. Empty image
                    // bytes leave content unset, so finish refuses.
                    if (read->mime.rfind("image/", 0) != 0) content = DropPlan::readLinks(read->mime, bytes);
                    else if (!bytes.empty()) content.image.emplace(std::move(bytes), read->mime);
                    finish(read->pending, std::move(content), self->context);
                });
            },
            new Read{pending, mime});
        // Claims the drop while the read is still running; the callbacks finish it later.
        return true;
    };
    // The four connections share one weak pointer, and this one alone frees it. Giving the others
    // the same destroy function would free it repeatedly.
    g_signal_connect_data(target, "accept", G_CALLBACK(accept), weak, &Weak::freeClosure, GConnectFlags{});
    g_signal_connect(target, "drag-enter", G_CALLBACK(motion), weak);
    g_signal_connect(target, "drag-motion", G_CALLBACK(motion), weak);
    g_signal_connect(target, "drop", G_CALLBACK(onDrop), weak);
    // The widget takes ownership of the target, so it is not released here.
    gtk_widget_add_controller(pane->widget().gobj(), GTK_EVENT_CONTROLLER(target));
}

}  // namespace tovra

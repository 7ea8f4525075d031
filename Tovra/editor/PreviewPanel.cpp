// PreviewPanel.cpp - the preview window: one file at a time, drawn by what cannot run it.
#include "editor/PreviewPanel.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtkmm.h>

#include <set>
#include <string>
#include <utility>

#include "platform/CHandle.hpp"
#include "platform/DesktopOpen.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/Functions.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

/// The most of a text file shown.
constexpr std::size_t kTextLimit = 1 << 20;

/// The MIME types gdk-pixbuf's loaders read.
const std::set<std::string>& pictureTypes() {
    // Collected on the first call and kept for the life of the process.
    static const std::set<std::string> types = [] {
        std::set<std::string> found;
        GSList* formats = gdk_pixbuf_get_formats();
        for (GSList* each = formats; each; each = each->next) {
            auto* format = static_cast<GdkPixbufFormat*>(each->data);
            if (gdk_pixbuf_format_is_disabled(format)) continue;
            gchar** mimes = gdk_pixbuf_format_get_mime_types(format);
            for (gchar** mime = mimes; mime && *mime; ++mime) found.insert(*mime);
            g_strfreev(mimes);
        }
        // Frees the list alone; the formats in it belong to gdk-pixbuf.
        g_slist_free(formats);
        return found;
    }();
    return types;
}

/// The file's content type, sniffed from its name and first bytes; empty when it cannot be read.
std::string contentType(const fs::path& file) {
    const CHandle<GFile, g_object_unref> handle(g_file_new_for_path(file.c_str()));
    const CHandle<GFileInfo, g_object_unref> info(
        g_file_query_info(handle.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    // The string belongs to `info`, so it is copied into the result before `info` goes.
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    return type ? type : "";
}

}  // namespace

// Defined here so that the header needs no gtkmm; the panel's constructor and destructor must stay
// in this file, where the type is complete.
struct PreviewPanel::Widgets {
    std::unique_ptr<Gtk::Window> window;
    // The picture being read; cancelled when the panel shows something else or goes.
    CHandle<GCancellable, g_object_unref> loading;

    // Dropping the handle is not enough: the pending read holds its own reference and learns from
    // the cancelled flag that the panel has moved on. Does nothing when no picture is loading.
    void cancelLoading() {
        if (loading) g_cancellable_cancel(loading.get());
        loading.reset();
    }
};

PreviewPanel::PreviewPanel() : widgets_(std::make_unique<Widgets>()) {}

// Cancels first, because a pending picture read carries a plain pointer to this panel. The
// controller is cleared before it is told, so a source that asks during the call no longer finds
// itself in control.
PreviewPanel::~PreviewPanel() {
    widgets_->cancelLoading();
    if (auto* source = std::exchange(controller_, nullptr)) source->endPanelControl();
}

Gtk::Window* PreviewPanel::window() const { return widgets_->window.get(); }

bool PreviewPanel::visible() const { return widgets_->window && widgets_->window->get_visible(); }

// Makes the window once and leaves it hidden; show brings it up, and closing hides it for the next
// use.
void PreviewPanel::build() {
    if (widgets_->window) return;
    auto window = std::make_unique<Gtk::Window>();
    window->set_default_size(640, 480);
    window->add_css_class("tovra-preview");
    // Connected ahead of GTK's default handler, and returning true stops that handler, which would
    // destroy the window instead of hiding it.
    window->signal_close_request().connect(
        [this] {
            close();
            return true;
        },
        false);
    auto keys = Gtk::ShortcutController::create();
    keys->set_scope(Gtk::ShortcutScope::LOCAL);
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_Escape),
                                             Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                 close();
                                                 return true;
                                             })));
    window->add_controller(keys);
    widgets_->window = std::move(window);
}

// Control changes hands before the reload, which asks the controller for its file. A source that
// declines still ends the previous one's control, and the panel then has no controller and
// displays nothing. The same source calling again keeps control and just has its current item
// drawn.
void PreviewPanel::show(PreviewSource& source) {
    if (controller_ != &source) {
        if (auto* previous = std::exchange(controller_, nullptr)) previous->endPanelControl();
        if (source.acceptsPanelControl()) controller_ = &source;
    }
    build();
    reload();
    if (!visible()) widgets_->window->present();
}

void PreviewPanel::reload() { display(controller_ ? controller_->previewItem() : std::nullopt); }

void PreviewPanel::close() {
    if (widgets_->window) widgets_->window->set_visible(false);
    display(std::nullopt);
    // After the panel let go of the file: ending control may delete it.
    if (auto* source = std::exchange(controller_, nullptr)) source->endPanelControl();
}

// Skips endPanelControl because the source calls this from its own destructor. A source that is
// not in control changes nothing, so a window going away leaves another window's preview on
// screen.
void PreviewPanel::release(PreviewSource& source) {
    if (controller_ != &source) return;
    controller_ = nullptr;
    if (widgets_->window) widgets_->window->set_visible(false);
    display(std::nullopt);
}

// Each change of content passes through here, so an earlier picture read is cancelled before
// anything new is drawn. The content type then picks the drawing: a picture gdk-pixbuf can load,
// text, or else an icon.
void PreviewPanel::display(const std::optional<fs::path>& file) {
    widgets_->cancelLoading();
    item_ = file;
    auto* window = widgets_->window.get();
    // There is no window yet when the panel is closed before its first show.
    if (!file || !window) {
        shown_ = Shown::nothing;
        if (window) {
            window->unset_child();
            window->set_title("");
        }
        return;
    }
    window->set_title(displayBaseName(*file));
    const std::string type = contentType(*file);
    const CHandle<char, g_free> mime(type.empty() ? nullptr : g_content_type_get_mime_type(type.c_str()));
    // Pictures are tried before text: SVG's type descends from XML and so from plain text, and the
    // other order would show its source.
    if (mime && pictureTypes().contains(mime.get()))
        showPicture(*file);
    else if (!type.empty() && g_content_type_is_a(type.c_str(), "text/plain"))
        showText(*file);
    else
        showIcon(*file, type.empty() ? nullptr : type.c_str());
}

// Opens the file at once but decodes it asynchronously, with an empty picture widget in place
// until the callback fills it. A file that fails to open or decode falls back to the icon.
void PreviewPanel::showPicture(const fs::path& file) {
    const CHandle<GFile, g_object_unref> handle(g_file_new_for_path(file.c_str()));
    const CHandle<GFileInputStream, g_object_unref> stream(g_file_read(handle.get(), nullptr, nullptr));
    if (!stream) return showIcon(file, nullptr);
    auto* picture = Gtk::make_managed<Gtk::Picture>();
    picture->set_can_shrink(true);
    widgets_->window->set_child(*picture);
    shown_ = Shown::loading;
    widgets_->loading.reset(g_cancellable_new());
    struct Load {
        PreviewPanel* panel;
        GCancellable* cancellable;
        fs::path file;
    };
    // The cancellable says whether the panel still waits for this picture: it is cancelled
    // before the panel shows anything else or goes away.
    auto* load = new Load{this, static_cast<GCancellable*>(g_object_ref(widgets_->loading.get())), file};
    // The running operation keeps its own reference to the stream, so the local handle may go when
    // this method returns. `load` passes to the callback, which frees it.
    gdk_pixbuf_new_from_stream_async(
        G_INPUT_STREAM(stream.get()), load->cancellable,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Load> load(static_cast<Load*>(data));
            GError* error = nullptr;
            const CHandle<GdkPixbuf, g_object_unref> pixbuf(gdk_pixbuf_new_from_stream_finish(result, &error));
            const bool cancelled = g_cancellable_is_cancelled(load->cancellable);
            g_object_unref(load->cancellable);
            if (error) g_error_free(error);
            // Must come before any use of `load->panel`, which may already be destroyed when the
            // read was cancelled.
            if (cancelled) return;
            PreviewPanel& panel = *load->panel;
            // The read is over, so a later cancelLoading has nothing to cancel.
            panel.widgets_->loading.reset();
            if (!pixbuf) return panel.showIcon(load->file, nullptr);
            // Looked up again instead of kept in `load`, since the window owns the widget and
            // drops it when its child is replaced.
            auto* picture = dynamic_cast<Gtk::Picture*>(panel.widgets_->window->get_child());
            if (!picture) return;
            // Glib::wrap takes over the new texture's reference, so no unref follows.
            picture->set_paintable(Glib::wrap(GDK_PAINTABLE(gdk_texture_new_for_pixbuf(pixbuf.get()))));
            panel.shown_ = Shown::picture;
        },
        load);
}

void PreviewPanel::showText(const fs::path& file) {
    // One byte more than shown tells whether the file goes on.
    auto bytes = readFileBytes(file, {.limit = kTextLimit + 1, .prefix = true});
    if (!bytes) return showIcon(file, nullptr);
    // The limit is 1048576 bytes and the read asks for 1048577: a file of exactly 1048576 is shown
    // whole, a longer one is cut back to that size.
    const bool truncated = bytes->size() > kTextLimit;
    if (truncated) bytes->resize(kTextLimit);
    // The cut can fall inside a multi-byte character, so the decoder is told whether the text was
    // cut.
    const std::string text = TovraCore::decodeTextPrefix(*bytes, truncated);
    auto buffer = Gtk::TextBuffer::create();
    buffer->set_text(text);
    auto* view = Gtk::make_managed<Gtk::TextView>(buffer);
    view->set_editable(false);
    view->set_cursor_visible(false);
    view->set_monospace(true);
    view->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    view->set_left_margin(12);
    view->set_right_margin(12);
    view->set_top_margin(12);
    view->set_bottom_margin(12);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_child(*view);
    widgets_->window->set_child(*scroller);
    shown_ = Shown::text;
}

// Also the fallback of the other two drawings, which pass a null type; that gives the generic
// binary icon and description.
void PreviewPanel::showIcon(const fs::path& file, const char* type) {
    const std::string known = type ? type : "application/octet-stream";
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    box->set_valign(Gtk::Align::CENTER);
    box->set_halign(Gtk::Align::CENTER);
    auto* image = Gtk::make_managed<Gtk::Image>();
    if (GIcon* icon = g_content_type_get_icon(known.c_str())) {
        gtk_image_set_from_gicon(image->gobj(), icon);
        g_object_unref(icon);
    }
    image->set_pixel_size(128);
    box->append(*image);
    auto* name = Gtk::make_managed<Gtk::Label>(displayBaseName(file));
    // Shortening in the middle keeps both the start of a long name and its extension readable.
    name->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    name->set_max_width_chars(40);
    box->append(*name);
    const CHandle<char, g_free> description(g_content_type_get_description(known.c_str()));
    if (description) {
        auto* kind = Gtk::make_managed<Gtk::Label>(description.get());
        kind->add_css_class("dim-label");
        box->append(*kind);
    }
    auto* open = Gtk::make_managed<Gtk::Button>(Localization::title("Open With Default Application"));
    open->set_halign(Gtk::Align::CENTER);
    // Captures the path by value, because the button outlives this call and the caller's
    // reference.
    open->signal_clicked().connect([file] { openWithDefaultApplication(file); });
    box->append(*open);
    widgets_->window->set_child(*box);
    shown_ = Shown::icon;
}

}  // namespace tovra

// LinkPreview.cpp - a link's preview: a web page in a popover of its own session, or a file in
// the preview panel.
#include "links/LinkPreview.hpp"

#include <gtkmm.h>
#include <sys/stat.h>
#include <webkit/webkit.h>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorServices.hpp"
#include "editor/PopoverHost.hpp"
#include "editor/PreviewControl.hpp"
#include "editor/WindowContext.hpp"
#include "links/LinkTarget.hpp"
#include "platform/CHandle.hpp"
#include "shell/Localization.hpp"
#include "web/EditorWebView.hpp"

namespace tovra {

// Previews a link without leaving the document. previewLink sorts the link: an http or https
// address gets a LinkPreview popover, an existing file goes to the preview panel, and the rest is
// refused with false. The popover builds its web view, address label and Open button, then starts
// loading under a timer. Closing it cancels the timer and stops the page at once, but the web view
// is taken out and the popover unparented only on a later idle turn, after which web_ is null.
LinkPreview::LinkPreview(const std::string& address, Scheduler& scheduler, Open open)
    : address_(address), open_(std::move(open)) {
    // An ephemeral session per preview: what one page stores is gone for the next.
    const CHandle<WebKitNetworkSession, g_object_unref> session(webkit_network_session_new_ephemeral());
    // The view starts with a floating reference, which the box takes over when it is appended.
    // From then on web_ is a plain pointer that owns nothing.
    web_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session.get(), nullptr));
    // A page's window.open and target=_blank open nothing.
    g_signal_connect(web_, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);
    gtk_widget_set_size_request(GTK_WIDGET(web_), 520, 360);

    auto* label = Gtk::make_managed<Gtk::Label>(address_);
    label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    label->set_hexpand(true);
    label->set_xalign(0);
    label->add_css_class("dim-label");
    label->add_css_class("caption");
    auto* button = Gtk::make_managed<Gtk::Button>(Localization::title("Open"));
    button->signal_clicked().connect([this] {
        if (open_) open_(*this);
    });
    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    bar->set_margin_top(8);
    bar->set_margin_start(14);
    bar->set_margin_bottom(8);
    bar->set_margin_end(10);
    bar->append(*label);
    bar->append(*button);
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    gtk_box_append(stack->gobj(), GTK_WIDGET(web_));
    stack->append(*bar);
    set_child(*stack);
    add_css_class("tovra-link-preview");

    // Return opens the page wherever the focus is, as the button's key.
    auto keys = Gtk::ShortcutController::create();
    // In the capture phase the popover sees the key before the focused web view, which could
    // otherwise use Return itself.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    for (const guint key : {GDK_KEY_Return, GDK_KEY_KP_Enter, GDK_KEY_ISO_Enter})
        keys->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(key),
                                                 Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                     if (open_) open_(*this);
                                                     return true;
                                                 })));
    add_controller(keys);

    // A closed preview ends its page and leaves the window on a later turn: it is still inside
    // its own signal here.
    signal_closed().connect([this, stack] {
        // The timer's callback uses web_ unchecked, so it has to be cancelled before web_ can
        // become null.
        stop_.cancel();
        if (!web_) return;
        webkit_web_view_stop_loading(web_);
        // The extra reference keeps the popover alive until the idle turn has run. It is dropped
        // last, because unparent may release the only other one.
        Glib::signal_idle().connect_once([this, stack, held = G_OBJECT(g_object_ref(gobj()))] {
            // A popover shown again before this turn keeps its page. If it closed twice, the
            // second turn finds web_ null and only drops its reference.
            if (web_ && !get_visible()) {
                gtk_box_remove(stack->gobj(), GTK_WIDGET(web_));
                web_ = nullptr;
                if (get_parent()) unparent();
            }
            g_object_unref(held);
        });
    });

    webkit_web_view_load_uri(web_, address_.c_str());
    // The view does nothing on a stop when no load is running, so a page that finished within the
    // 60 seconds is unaffected.
    stop_ = ScopedTimer(scheduler.after(kLinkPreviewTimeout, [this] { webkit_web_view_stop_loading(web_); }));
}

LinkPreview::~LinkPreview() = default;

bool previewLink(WindowContext& context, const std::string& href, const ViewRect& rect, LinkPreview::Open open) {
    if (href.starts_with("#")) return false;
    const auto& web = context.web();
    // A view without a root is in no window, so a popover would have nothing to appear in.
    if (!web || !gtk_widget_get_root(web->widget())) return false;
    const auto document = context.document();
    std::optional<std::filesystem::path> folder;
    if (document && document->filePath()) folder = document->filePath()->parent_path();
    const auto target = LinkTarget::resolve(href, folder);
    if (target.kind == LinkTarget::Kind::address) {
        const char* scheme = g_uri_peek_scheme(target.address.c_str());
        // GLib returns the scheme in lower case, so an address written with HTTPS passes as well,
        // while mailto is refused here.
        if (!scheme || (std::string_view(scheme) != "http" && std::string_view(scheme) != "https")) return false;
        auto* popover = Gtk::make_managed<LinkPreview>(target.address, context.services().scheduler, std::move(open));
        context.popovers().presentPopover(PopoverSlot::preview, *popover, rect);
        return true;
    }
    if (target.kind != LinkTarget::Kind::file) return false;
    struct ::stat st {};
    // stat follows symbolic links: one leading to a folder is refused like the folder, and a
    // dangling one counts as a missing file.
    if (::stat(target.file.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    context.find<PreviewControl>()->quickLook(target.file);
    return true;
}

}  // namespace tovra

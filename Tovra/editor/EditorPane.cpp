// EditorPane.cpp
#include "editor/EditorPane.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "editor/WebHold.hpp"

namespace tovra {

namespace {

// Marks the widgets laid out unseen over the pane.
constexpr const char* kHiddenKey = "tovra-hidden-overlay";

// The overlay would fit such a widget to the pane: it gets exactly the size it asked for.
gboolean placeHidden(GtkOverlay*, GtkWidget* child, GdkRectangle* place, gpointer) {
    if (!g_object_get_data(G_OBJECT(child), kHiddenKey)) return FALSE;
    int width = 0, height = 0, least = 0;
    gtk_widget_get_size_request(child, &width, &height);
    gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
    place->x = place->y = 0;
    place->width = std::max(width, least);
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, place->width, &least, nullptr, nullptr, nullptr);
    place->height = std::max(height, least);
    return TRUE;
}

}  // namespace

EditorPane::EditorPane()
    : root_(Gtk::make_managed<Gtk::Overlay>()),
      column_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL)),
      webSlot_(Gtk::make_managed<Gtk::Overlay>()),
      cover_(Gtk::make_managed<Gtk::Box>()),
      hold_(std::make_unique<WebHold>()) {
    root_->set_child(*column_);
    root_->set_hexpand(true);
    root_->set_vexpand(true);
    webSlot_->set_hexpand(true);
    webSlot_->set_vexpand(true);
    column_->append(*webSlot_);
    // The window's own background; it takes the pointer too, so nothing reaches a hidden page.
    cover_->add_css_class("background");
    cover_->set_visible(false);
    webSlot_->set_child(hold_->widget());
    webSlot_->add_overlay(*cover_);
}

EditorPane::~EditorPane() = default;

Gtk::Widget& EditorPane::widget() const { return *root_; }

void EditorPane::makeFindBarSlot() {
    if (findBar_) return;
    findBar_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    findBar_->set_visible(false);
    column_->prepend(*findBar_);
    // Drawn over the web view's leading edge, as a line between the notes list and the text.
    seam_ = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL);
    seam_->set_halign(Gtk::Align::START);
    seam_->set_can_target(false);
    seam_->set_visible(false);
    root_->add_overlay(*seam_);
}

void EditorPane::setWeb(GtkWidget* web) {
    if (web_ == web) return;
    web_ = web;
    // The old view, if any, leaves with this.
    hold_->release();
    hold_->setChild(web_ ? Glib::wrap(web_) : nullptr);
}

void EditorPane::setWebCovered(bool covered) { cover_->set_visible(covered); }

bool EditorPane::webCovered() const { return cover_->get_visible(); }

void EditorPane::freezeWeb(bool frozen) {
    if (!frozen) {
        if (still_) still_->set_visible(false), still_->set_paintable({});
        return;
    }
    if (!web_ || !gtk_widget_get_mapped(web_)) return;
    if (!still_) {
        still_ = Gtk::make_managed<Gtk::Picture>();
        still_->set_can_target(false);
        still_->set_can_shrink(true);
        still_->set_halign(Gtk::Align::START);
        still_->set_valign(Gtk::Align::START);
        still_->set_content_fit(Gtk::ContentFit::FILL);
        webSlot_->add_overlay(*still_);
    }
    // The view as drawn now, kept still while it lays out for its new width.
    const auto live = Glib::wrap(gtk_widget_paintable_new(web_));
    still_->set_paintable(std::const_pointer_cast<Gdk::Paintable>(live->get_current_image()));
    still_->set_size_request(gtk_widget_get_width(web_), gtk_widget_get_height(web_));
    still_->set_visible(true);
}

void EditorPane::addHidden(GtkWidget* widget) {
    gtk_widget_set_opacity(widget, 0);
    gtk_widget_set_can_target(widget, false);
    gtk_widget_set_can_focus(widget, false);
    g_object_set_data(G_OBJECT(widget), kHiddenKey, GINT_TO_POINTER(1));
    if (!hiddenPlaced_) {
        hiddenPlaced_ = true;
        g_signal_connect(root_->gobj(), "get-child-position", G_CALLBACK(placeHidden), nullptr);
    }
    gtk_overlay_add_overlay(root_->gobj(), widget);
    gtk_overlay_set_measure_overlay(root_->gobj(), widget, false);
    gtk_overlay_set_clip_overlay(root_->gobj(), widget, true);
}

void EditorPane::removeHidden(GtkWidget* widget) {
    if (GtkWidget* parent = gtk_widget_get_parent(widget); parent && GTK_IS_OVERLAY(parent))
        gtk_overlay_remove_overlay(GTK_OVERLAY(parent), widget);
}

std::pair<int, int> EditorPane::webSize() const { return {webSlot_->get_width(), webSlot_->get_height()}; }

}  // namespace tovra

// NotesListStyle.cpp
#include "noteslist/NotesListStyle.hpp"

#include <gtkmm/label.h>
#include <pango/pango.h>

namespace tovra {

namespace {

// Row heights are fixed by kind (the model's rowHeight): the rows carry no padding of their own,
// so the cell's minimum height is the row's height.
constexpr const char* kStyle = R"CSS(
listview.notes-list > row { padding: 0; min-height: 0; }
.notes-header { min-height: 44px; }
.notes-header-title { font-size: 15pt; font-weight: bold; }
.notes-note { min-height: 50px; }
.notes-note.in-folder { min-height: 66px; }
.notes-note-title { font-weight: bold; }
.notes-note-small { font-size: 9pt; }
.notes-dim { opacity: 0.7; }
.search-match-count { font-feature-settings: "tnum"; font-size: smaller; opacity: 0.7; }
)CSS";

}  // namespace

Gtk::Label* rowLabel(bool cutInMiddle) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->set_hexpand(true);
    label->set_single_line_mode(true);
    label->set_ellipsize(cutInMiddle ? Pango::EllipsizeMode::MIDDLE : Pango::EllipsizeMode::END);
    return label;
}

void addTextAttribute(PangoAttrList* list, PangoAttribute* attribute, std::size_t start, std::size_t end) {
    attribute->start_index = static_cast<guint>(start);
    attribute->end_index = static_cast<guint>(end);
    pango_attr_list_insert(list, attribute);
}

void installNotesListStyle() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || g_object_get_data(G_OBJECT(display), "tovra-notes-style")) return;
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kStyle, -1);
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display keeps the provider for as long as it lives.
    g_object_set_data_full(G_OBJECT(display), "tovra-notes-style", provider, g_object_unref);
}

}  // namespace tovra

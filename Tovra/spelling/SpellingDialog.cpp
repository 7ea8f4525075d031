// SpellingDialog.cpp - built in code with gtkmm; it closes by hiding, so the window keeps it.
#include "spelling/SpellingDialog.hpp"

#include <gtkmm.h>

#include "shell/Localization.hpp"

namespace tovra {

// Shows one misspelled word with a list of replacements and turns button clicks into calls on the
// actions its owner passed in. The constructor builds the widgets once and connects them; after
// that, each update replaces the word, refills the list and decides which buttons can be pressed.
// The chosen replacement is read from the selected row at the time of the click, and the ignored
// word from the stored copy. The dialog does no searching itself: the owner is expected to call
// update again after an action.
struct SpellingDialog::Widgets {
    Gtk::Window window;
    Gtk::Label word;
    Gtk::ListBox list;
    Gtk::Button change, findNext, ignore;
};

SpellingDialog::SpellingDialog(Gtk::Window& parent, Actions actions)
    : widgets_(std::make_unique<Widgets>()), actions_(std::move(actions)) {
    auto& w = *widgets_;
    w.window.set_title(Localization::title("Spelling"));
    w.window.set_transient_for(parent);
    w.window.set_hide_on_close(true);
    w.window.set_default_size(300, 320);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    box->set_margin(12);
    w.word.set_xalign(0);
    w.word.set_selectable(true);
    w.word.add_css_class("title-3");
    box->append(w.word);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_vexpand(true);
    scroller->set_child(w.list);
    w.list.set_selection_mode(Gtk::SelectionMode::SINGLE);
    box->append(*scroller);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    buttons->set_halign(Gtk::Align::END);
    w.change.set_label(Localization::title("Change"));
    w.findNext.set_label(Localization::title("Find Next"));
    w.ignore.set_label(Localization::title("Ignore"));
    buttons->append(w.ignore);
    buttons->append(w.findNext);
    buttons->append(w.change);
    box->append(*buttons);
    w.window.set_child(*box);

    // Rows are made by GTK itself; they are read through its C interface, which needs no
    // wrapper objects.
    const auto chosen = [this]() -> std::string {
        GtkListBoxRow* row = gtk_list_box_get_selected_row(widgets_->list.gobj());
        // GTK wraps each appended label in a row of its own, so the label is the row's child. With
        // no row selected the answer is an empty string, which the Change handler drops.
        GtkWidget* label = row ? gtk_list_box_row_get_child(row) : nullptr;
        return label && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : std::string();
    };
    w.change.signal_clicked().connect([this, chosen] {
        const auto replacement = chosen();
        if (!replacement.empty() && actions_.change) actions_.change(replacement);
    });
    // The unary plus turns the lambda into the plain function pointer a C signal needs. It can
    // capture nothing, so the Change button travels as the data pointer; it lives in the same
    // Widgets as the list.
    g_signal_connect(w.list.gobj(), "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow*, gpointer data) {
                         auto* change = static_cast<Gtk::Button*>(data);
                         // Activating a row goes through the button's own signal, so both ways of
                         // choosing run the one handler above.
                         g_signal_emit_by_name(change->gobj(), "clicked");
                     }),
                     &w.change);
    w.findNext.signal_clicked().connect([this] {
        if (actions_.findNext) actions_.findNext();
    });
    w.ignore.signal_clicked().connect([this] {
        // The callback gets a reference to word_ itself, which update overwrites. A callback that
        // needs the word after a new search must copy it first.
        if (!word_.empty() && actions_.ignore) actions_.ignore(word_);
    });
    // Starts in the empty state: Change and Ignore are disabled, Find Next stays usable.
    update({}, {});
}

// GTK holds its own reference to a toplevel window until it is destroyed, so this must happen
// while the widgets still exist.
SpellingDialog::~SpellingDialog() { widgets_->window.destroy(); }

void SpellingDialog::update(const std::string& word, const std::vector<std::string>& suggestions) {
    auto& w = *widgets_;
    word_ = word;
    w.word.set_text(word);
    // The old rows are removed from the front until index 0 gives null, since the rest move up
    // after each removal.
    GtkListBox* list = w.list.gobj();
    while (GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, 0)) gtk_list_box_remove(list, GTK_WIDGET(row));
    for (const auto& suggestion : suggestions) {
        GtkWidget* label = gtk_label_new(suggestion.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_list_box_append(list, label);
    }
    // The best suggestion is selected at once, so Change works without a click in the list.
    if (GtkListBoxRow* first = gtk_list_box_get_row_at_index(list, 0)) gtk_list_box_select_row(list, first);
    // The two buttons depend on different things: a misspelled word without suggestions can be
    // ignored but not changed.
    w.change.set_sensitive(!suggestions.empty());
    w.ignore.set_sensitive(!word.empty());
}

// Reads the rows back from the list, so the result is what is on show; the loop ends when an index
// past the last row gives null.
std::vector<std::string> SpellingDialog::suggestions() const {
    std::vector<std::string> out;
    for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(widgets_->list.gobj(), i); ++i) {
        GtkWidget* label = gtk_list_box_row_get_child(row);
        if (label && GTK_IS_LABEL(label)) out.emplace_back(gtk_label_get_text(GTK_LABEL(label)));
    }
    return out;
}

bool SpellingDialog::visible() const { return widgets_->window.get_visible(); }
// Presenting also raises a window that is already open.
void SpellingDialog::show() { widgets_->window.present(); }
void SpellingDialog::hide() { widgets_->window.hide(); }

}  // namespace tovra

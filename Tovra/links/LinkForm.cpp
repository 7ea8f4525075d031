// LinkForm.cpp - the link, wiki and table size forms, laid out in code.
#include "links/LinkForm.hpp"

#include <gtkmm.h>

#include "links/FormModels.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

constexpr int kFieldWidth = 260;

// A null placeholder means none. The width is a minimum, so a longer translation or a wider
// popover can still stretch the field. Return in the entry presses the button that makeDefault
// chose.
Gtk::Entry* field(const std::string& text, const char* placeholder) {
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(text);
    if (placeholder) entry->set_placeholder_text(Localization::title(placeholder));
    entry->set_size_request(kFieldWidth, -1);
    entry->set_activates_default(true);
    return entry;
}

Gtk::Grid* grid() {
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_spacing(6);
    grid->set_row_spacing(8);
    return grid;
}

// The caller picks the row and must not use one twice. Labels are set against the fields, so
// titles of different lengths still end at the same edge.
void addRow(Gtk::Grid& grid, int row, const char* title, Gtk::Widget& widget) {
    auto* label = Gtk::make_managed<Gtk::Label>(Localization::title(title));
    label->set_halign(Gtk::Align::END);
    grid.attach(*label, 0, row);
    grid.attach(widget, 1, row);
}

// The form's stack: the fields above the buttons, inset from the popover's edges.
Gtk::Box* stack(Gtk::Widget& fields, Gtk::Widget& buttons) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    box->set_margin_top(14);
    box->set_margin_bottom(14);
    box->set_margin_start(18);
    box->set_margin_end(18);
    box->append(fields);
    buttons.set_halign(Gtk::Align::END);
    box->append(buttons);
    return box;
}

// `title` is the untranslated one and is translated here, so callers can go on comparing titles in
// any language.
Gtk::Button* button(const std::string& title, std::function<void()> pressed) {
    auto* made = Gtk::make_managed<Gtk::Button>(Localization::title(title.c_str()));
    made->signal_clicked().connect(std::move(pressed));
    return made;
}

// Marks the button as the main one by its looks and makes it the target of entries that activate
// the default.
void makeDefault(Gtk::Popover& popover, Gtk::Button& button) {
    button.add_css_class("suggested-action");
    gtk_popover_set_default_widget(popover.gobj(), GTK_WIDGET(button.gobj()));
}

}  // namespace

LinkForm::LinkForm(const std::string& text, const std::string& url, bool editing, Apply apply, Open open)
    : apply_(std::move(apply)), open_(std::move(open)) {
    text_ = field(text, nullptr);
    url_ = field(url, "https://");
    auto* fields = grid();
    addRow(*fields, 0, "Text:", *text_);
    addRow(*fields, 1, "Link:", *url_);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The titles decide what each button does, and they are compared untranslated. A title that
    // matches none of the three named ones becomes the default button and applies the form, so a
    // new or renamed title in FormModels::linkButtons needs its branch here.
    for (const auto& title : FormModels::linkButtons(editing, url)) {
        Gtk::Button* made = nullptr;
        if (title == "Open") {
            made = button(title, [this] { openAddress(); });
        } else if (title == "Copy") {
            made = button(title, [this] { copyAddress(); });
        } else if (title == "Remove Link") {
            made = button(title, [this] { remove(); });
        } else {
            made = button(title, [this] { add(); });
            makeDefault(*this, *made);
        }
        row->append(*made);
        buttons_.push_back(made);
        if (title == "Copy") {
            // The free width goes between Copy and Remove Link.
            auto* spacer = Gtk::make_managed<Gtk::Box>();
            // The empty box takes all the spare width and so pushes the buttons after it to the
            // far edge.
            spacer->set_hexpand(true);
            row->append(*spacer);
        }
    }
    auto* box = stack(*fields, *row);
    // Must come after stack, which sets the row to its natural width at the end; there the spacer
    // would have no free width to take.
    if (editing && !url.empty()) row->set_halign(Gtk::Align::FILL);
    set_child(*box);
    // The empty field takes the typing: the text when there is none, else the address.
    signal_show().connect([this] { (text_->get_text().empty() ? text_ : url_)->grab_focus(); });
}

// Hands over both fields as typed, blanks included. With an empty address field this makes the
// same call as remove.
void LinkForm::add() { apply_(*this, text_->get_text(), url_->get_text()); }

// An empty address is what tells `apply_` to drop the link; the text goes along as it now stands
// in the field, edits included.
void LinkForm::remove() { apply_(*this, text_->get_text(), std::string()); }

// Reads the field at the time of the click, so an address just edited is the one opened, not the
// one the form was made with.
void LinkForm::openAddress() { open_(*this, FormModels::trimBlanks(url_->get_text().raw())); }

void LinkForm::copyAddress() { get_clipboard()->set_text(FormModels::trimBlanks(url_->get_text().raw())); }

WikiForm::WikiForm(const std::string& name, bool embed, Apply apply) : embed_(embed), apply_(std::move(apply)) {
    // True gives the list an entry, so a name that is not in the list can be typed as well.
    note_ = Gtk::make_managed<Gtk::ComboBoxText>(true);
    note_->set_size_request(kFieldWidth, -1);
    Gtk::Entry& entry = noteEntry();
    entry.set_placeholder_text(Localization::title(embed ? "Note or file name" : "Note name"));
    entry.set_activates_default(true);
    entry.set_text(name);
    // Completion as the user types, from the same names as the list.
    auto completion = Gtk::EntryCompletion::create();
    // Shares the list's own model, so names that setNames puts in later are completed without
    // further work.
    completion->set_model(note_->get_model());
    completion->set_text_column(0);
    completion->set_inline_completion(true);
    // Inline completion already fills in a lone match, so a popup with one row would add nothing.
    completion->set_popup_single_match(false);
    entry.set_completion(completion);

    auto* fields = grid();
    addRow(*fields, 0, "Note:", *note_);
    // An embed gets no text field; add() therefore tests `text_` and passes an empty text in that
    // case.
    if (!embed) {
        text_ = field("", "Optional");
        addRow(*fields, 1, "Text:", *text_);
    }
    done_ = button(embed ? "Embed Note" : "Add Link", [this] { add(); });
    makeDefault(*this, *done_);
    set_child(*stack(*fields, *done_));
    // Connected only once `done_` exists, since update() uses it. The name set above was therefore
    // not seen by it, which is why the constructor ends with a call of its own.
    note_->signal_changed().connect([this] { update(); });
    signal_show().connect([this] { noteEntry().grab_focus(); });
    update();
}

Gtk::Entry& WikiForm::noteEntry() const { return *note_->get_entry(); }

void WikiForm::setNames(const std::vector<std::string>& names) {
    names_ = names;
    // Copied before the list is emptied and put back afterwards, so names that arrive while the
    // user types do not cost them their input.
    const Glib::ustring typed = noteEntry().get_text();
    note_->remove_all();
    for (const auto& name : names_) note_->append(name);
    noteEntry().set_text(typed);
    update();
}

// A name of blanks alone counts as empty and keeps the button off.
void WikiForm::update() { done_->set_sensitive(!FormModels::trimBlanks(noteEntry().get_text().raw()).empty()); }

void WikiForm::add() {
    const std::string name = FormModels::trimBlanks(noteEntry().get_text().raw());
    // Tested again here, so that `apply_` never receives an empty name, whichever way add() was
    // reached.
    if (name.empty()) {
        error_bell();
        return;
    }
    apply_(*this, name, text_ ? text_->get_text().raw() : std::string());
}

TableSizeForm::TableSizeForm(int cols, int rows, Apply apply) : apply_(std::move(apply)) {
    const auto spin = [](int value, int maximum) {
        // The range starts at 1, so a table keeps at least one column and one row; a starting
        // value outside the range is brought to its nearer end. The arrows step by 1, the page
        // keys by 10.
        auto* made = Gtk::make_managed<Gtk::SpinButton>(Gtk::Adjustment::create(value, 1, maximum, 1, 10), 1, 0);
        made->set_numeric(true);
        made->set_digits(0);
        made->set_value(value);
        made->set_width_chars(6);
        made->set_alignment(1.0);
        return made;
    };
    cols_ = spin(cols, kMaxColumns);
    rows_ = spin(rows, kMaxRows);
    auto* fields = grid();
    addRow(*fields, 0, "Columns:", *cols_);
    addRow(*fields, 1, "Rows:", *rows_);
    resize_ = button("Resize", [this] { resize(); });
    makeDefault(*this, *resize_);
    set_child(*stack(*fields, *resize_));
    // Return in a field presses Resize: this GTK's spin buttons do not activate the default.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the popover sees the key before the spin button that has the focus,
    // which would otherwise handle Return itself.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            // Other keys are passed on, so typing digits and moving about work as usual; for
            // Return, true stops the key here and the form is applied once.
            if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return false;
            resize();
            return true;
        },
        false);
    add_controller(keys);
}

void TableSizeForm::resize() {
    // A number typed and not yet taken counts.
    cols_->update();
    rows_->update();
    apply_(*this, cols_->get_value_as_int(), rows_->get_value_as_int());
}

}  // namespace tovra

// ImageForm.cpp - the image form, laid out in code.
#include "images/ImageForm.hpp"

#include <gtkmm.h>

#include "images/DropText.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

// Builds the image form as a popover and keeps its default button in step with the address field.
// Each button leads to press, which hands the action and the field contents to the act callback
// and then closes the form; the form itself inserts nothing. update runs on each change of the
// address and once during construction, where it must come after the buttons are made because it
// uses insert_ and paste_.
constexpr int kFieldWidth = 260;

Gtk::Entry* field(const std::string& text, const std::string& placeholder, int width) {
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_text(text);
    entry->set_placeholder_text(placeholder);
    entry->set_size_request(width, -1);
    // Return in the field presses the popover's default widget, which update chooses.
    entry->set_activates_default(true);
    return entry;
}

void addRow(Gtk::Grid& grid, int row, const char* title, Gtk::Widget& widget) {
    auto* label = Gtk::make_managed<Gtk::Label>(Localization::title(title));
    label->set_halign(Gtk::Align::END);
    grid.attach(*label, 0, row);
    widget.set_halign(Gtk::Align::START);
    grid.attach(widget, 1, row);
}

std::string blanksTrimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // The early return guarantees a non-blank character, so the second search cannot fail. For two
    // spaces, "a.png" and a tab, first is 2 and last is 6, which gives 6 - 2 + 1 = 5 characters.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

ImageForm::ImageForm(const std::string& address, const std::string& description, bool picture, bool replacing, Act act)
    : act_(std::move(act)) {
    address_ = field(address, Localization::title("URL or file path"), kFieldWidth);
    description_ = field(description, Localization::title("Describe the image"), kFieldWidth);
    // Starts empty; "100" is only the placeholder, so an untouched field hands empty text to
    // DropText::percent.
    size_ = field({}, "100", 56);
    size_->set_alignment(Gtk::Align::END);
    size_->set_width_chars(4);
    size_->set_max_width_chars(4);
    auto* sizeRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    sizeRow->append(*size_);
    sizeRow->append(*Gtk::make_managed<Gtk::Label>("%"));

    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_spacing(6);
    grid->set_row_spacing(8);
    addRow(*grid, 0, "Image:", *address_);
    addRow(*grid, 1, "Alt text:", *description_);
    addRow(*grid, 2, "Size:", *sizeRow);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    const auto add = [&](const char* title, Action action) {
        auto* made = Gtk::make_managed<Gtk::Button>(Localization::title(title));
        made->signal_clicked().connect([this, action] { press(action); });
        row->append(*made);
        return made;
    };
    add("Choose File…", Action::choose);
    // Without a clipboard picture paste_ stays null, and update must allow for that.
    if (picture) paste_ = add("Insert Clipboard Image", Action::clipboard);
    insert_ = add(replacing ? "Replace" : "Insert", Action::insert);
    row->set_halign(Gtk::Align::END);

    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    box->set_margin_top(14);
    box->set_margin_bottom(14);
    box->set_margin_start(18);
    box->set_margin_end(18);
    box->append(*grid);
    box->append(*row);
    set_child(*box);
    address_->signal_changed().connect([this] { update(); });
    update();
    // Focus is taken at each showing, not here in the constructor, where the form is not yet on
    // screen.
    signal_show().connect([this] { address_->grab_focus(); });
}

void ImageForm::update() {
    const bool empty = blanksTrimmed(address_->get_text()).empty();
    insert_->set_sensitive(!empty);
    // An empty address with a picture picks Insert Clipboard Image. An empty address without one
    // picks Insert, though it is disabled; any address picks Insert.
    Gtk::Button* chosen = empty && paste_ ? paste_ : insert_;
    // The highlight is taken from both buttons first, so that only the chosen one carries it.
    for (Gtk::Button* button : {insert_, paste_})
        if (button) button->remove_css_class("suggested-action");
    chosen->add_css_class("suggested-action");
    gtk_popover_set_default_widget(gobj(), GTK_WIDGET(chosen->gobj()));
    default_ = chosen;
}

void ImageForm::press(Action action) {
    // press is public and can be called without a click, so it checks for itself what a disabled
    // button would prevent. The form then stays open and the callback does not run.
    if (action == Action::insert && !insert_->get_sensitive()) return;
    // The action first: the form's closing must find it acted.
    act_(action, address_->get_text(), description_->get_text(), DropText::percent(size_->get_text().raw()));
    popdown();
}

}  // namespace tovra

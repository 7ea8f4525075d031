// EmptyStateView.cpp
#include "ui/EmptyStateView.hpp"

#include <gtkmm.h>

#include "ui/AccessibleLabel.hpp"

namespace tovra {

namespace {

constexpr int kIconSize = 32;
// Narrow columns wrap the texts rather than grow.
constexpr int kMaxWidthChars = 28;

}  // namespace

// The child widgets are managed, so the box owns them once they are appended, and the box itself
// belongs to whatever container takes it in. The pointers kept here own nothing, so they hold good
// only as long as that widget tree does.
EmptyStateView::EmptyStateView(const std::string& buttonTitle) {
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    box_->set_halign(Gtk::Align::CENTER);
    box_->set_valign(Gtk::Align::CENTER);
    box_->set_margin_start(20);
    box_->set_margin_end(20);
    icon_ = Gtk::make_managed<Gtk::Image>();
    icon_->set_pixel_size(kIconSize);
    icon_->add_css_class("dim-label");
    icon_->set_margin_bottom(6);
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    spinner_->set_margin_bottom(6);
    title_ = Gtk::make_managed<Gtk::Label>();
    title_->add_css_class("heading");
    title_->set_wrap(true);
    title_->set_justify(Gtk::Justification::CENTER);
    title_->set_max_width_chars(kMaxWidthChars);
    detail_ = Gtk::make_managed<Gtk::Label>();
    detail_->add_css_class("dim-label");
    detail_->add_css_class("caption");
    detail_->set_wrap(true);
    detail_->set_justify(Gtk::Justification::CENTER);
    detail_->set_max_width_chars(kMaxWidthChars);
    box_->append(*icon_);
    box_->append(*spinner_);
    box_->append(*title_);
    box_->append(*detail_);
    // With an empty title `button_` stays null, which is why show() tests it before use and
    // callers of button() must too.
    if (!buttonTitle.empty()) {
        button_ = Gtk::make_managed<Gtk::Button>(buttonTitle);
        button_->set_halign(Gtk::Align::CENTER);
        button_->set_margin_top(8);
        box_->append(*button_);
    }
    // GTK 4 widgets start out visible, so the panel has to be hidden by hand until the first
    // show().
    box_->set_visible(false);
}

Gtk::Box& EmptyStateView::widget() { return *box_; }

Gtk::Button* EmptyStateView::button() { return button_; }

void EmptyStateView::show(const EmptyStateContent& content) {
    icon_->set_from_icon_name(content.icon);
    // Busy wins over the icon: content with both an icon name and `busy` set shows the spinner
    // alone, and with neither the title comes first.
    icon_->set_visible(!content.busy && !content.icon.empty());
    spinner_->set_visible(content.busy);
    if (content.busy)
        spinner_->start();
    else
        spinner_->stop();
    title_->set_text(content.title);
    detail_->set_text(content.detail);
    detail_->set_visible(!content.detail.empty());
    if (button_) button_->set_visible(content.button);
    // A title "No files" with the detail "Add one" is read as "No files. Add one"; without a
    // detail the title stands alone, with no trailing full stop.
    setAccessibleLabel(*box_, content.detail.empty() ? content.title : content.title + ". " + content.detail);
    box_->set_visible(true);
}

void EmptyStateView::hide() {
    box_->set_visible(false);
    // Nothing turns behind a hidden panel; the next show() starts the spinner again if its content
    // is busy.
    spinner_->stop();
}

}  // namespace tovra

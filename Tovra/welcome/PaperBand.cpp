// PaperBand.cpp
#include "welcome/PaperBand.hpp"

#include <gtkmm.h>

namespace tovra {

// Builds the whole band once, as nested managed GTK widgets: a window handle holds the gradient
// box, which holds a centred column of illustration, title and text, and a separator follows the
// handle. The object keeps plain pointers into that tree and owns none of it, so widget() has to
// be placed in a parent, and title() and text() are good only while the tree lives.
PaperBand::PaperBand(const std::string& title, const std::string& text, Gtk::Widget* show) {
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    box_->set_vexpand(true);

    // The band reaches under the window's title bar and moves the window when dragged.
    auto* handle = Gtk::make_managed<Gtk::WindowHandle>();
    handle->set_vexpand(true);
    auto* paper = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    paper->add_css_class("tovra-paper-band");
    paper->set_vexpand(true);
    handle->set_child(*paper);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 28);
    column->set_valign(Gtk::Align::CENTER);
    column->set_vexpand(true);
    // With 52 above and 26 below, the centred column sits 13 pixels lower than the band's own
    // middle.
    column->set_margin_top(52);
    column->set_margin_bottom(26);
    if (show) {
        show->set_halign(Gtk::Align::CENTER);
        column->append(*show);
    }
    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    words->set_margin_start(48);
    words->set_margin_end(48);
    title_ = Gtk::make_managed<Gtk::Label>(title);
    title_->add_css_class("tovra-paper-title");
    title_->add_css_class("tovra-paper-ink");
    title_->set_wrap(true);
    // Wrapping alone leaves a label's natural width at the full line; the cap makes longer titles
    // break.
    title_->set_max_width_chars(30);
    title_->set_justify(Gtk::Justification::CENTER);
    text_ = Gtk::make_managed<Gtk::Label>(text);
    text_->add_css_class("tovra-paper-text");
    text_->set_wrap(true);
    text_->set_max_width_chars(40);
    text_->set_justify(Gtk::Justification::CENTER);
    words->append(*title_);
    words->append(*text_);
    column->append(*words);
    paper->append(*column);

    box_->append(*handle);
    box_->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
}

Gtk::Widget& PaperBand::widget() { return *box_; }

}  // namespace tovra

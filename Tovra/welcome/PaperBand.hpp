// PaperBand.hpp - the band at the top of every welcome page: a paper gradient with the page's
// illustration, its title and a line or two, over a separator. Dragging it moves the window.
#pragma once

#include <string>

namespace Gtk {
class Box;
class Label;
class Widget;
}  // namespace Gtk

namespace tovra {

class PaperBand final {
public:
    /// `show`, when given, stands above the title; the band's tree takes it.
    PaperBand(const std::string& title, const std::string& text, Gtk::Widget* show = nullptr);
    PaperBand(const PaperBand&) = delete;
    PaperBand& operator=(const PaperBand&) = delete;

    /// The widget tree owns it.
    Gtk::Widget& widget();
    Gtk::Label& title() { return *title_; }
    Gtk::Label& text() { return *text_; }

private:
    Gtk::Box* box_ = nullptr;
    Gtk::Label* title_ = nullptr;
    Gtk::Label* text_ = nullptr;
};

}  // namespace tovra

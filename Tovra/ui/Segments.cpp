// Segments.cpp
#include "ui/Segments.hpp"

#include <gtkmm/togglebutton.h>

#include <algorithm>

#include "ui/AccessibleLabel.hpp"

namespace tovra {

// Lays toggle buttons side by side and keeps at most one of them on without a GTK button group. A
// click reaches toggled(), which switches the others off and emits the segment's value, while
// select() sets the buttons without emitting. Both raise updating_ first, because set_active fires
// the toggled signal again. Until disposal empties buttons_, a button and its item share one
// index.
Segments::Segments(const std::string& title, std::vector<PrefChoice> items, ControlSize size)
    : Glib::ObjectBase("TovraSegments"), items_(std::move(items)), size_(size) {
    add_css_class("linked");
    add_css_class("tovra-segments");
    if (size_ == ControlSize::small) {
        add_css_class("tovra-small");
        set_hexpand(true);
    }
    setAccessibleLabel(*this, title);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto* button = Gtk::make_managed<Gtk::ToggleButton>(items_[i].label);
        button->set_parent(*this);
        button->signal_toggled().connect([this, i] { toggled(i); });
        buttons_.push_back(button);
    }
    // A row disposed from C (its parent went) reaches its C++ destructor only after GTK checked
    // that no children were left: they go here, as the row is disposed.
    disposed_ = signal_destroy().connect([this] {
        for (auto* button : buttons_) button->unparent();
        // Leaves the destructor nothing to unparent a second time.
        buttons_.clear();
    });
}

Segments::~Segments() {
    // Comes first so that a destroy signal during the base class's teardown cannot reach members
    // already gone.
    disposed_.disconnect();
    for (auto* button : buttons_) button->unparent();
    buttons_.clear();
}

void Segments::select(const nlohmann::json& value) {
    updating_ = true;
    bool found = false;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        // Only the first match goes on: for values 1, 2, 2, selecting 2 turns on index 1 alone.
        // Without a match all go off.
        const bool on = !found && items_[i].value == value;
        found = found || on;
        buttons_[i]->set_active(on);
    }
    updating_ = false;
}

std::optional<std::size_t> Segments::selected() const {
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->get_active()) return i;
    return std::nullopt;
}

void Segments::toggled(std::size_t index) {
    // Ends the nested calls caused by set_active in select() and below.
    if (updating_) return;
    updating_ = true;
    // GTK has already flipped the button when this runs, so off means the click hit the segment
    // that was on.
    if (!buttons_[index]->get_active()) {
        // A click on the segment that is on leaves it on: there is always a choice once made.
        buttons_[index]->set_active(true);
    } else {
        for (std::size_t i = 0; i < buttons_.size(); ++i)
            if (i != index) buttons_[i]->set_active(false);
    }
    updating_ = false;
    // Emitted last, with the buttons settled and the guard down, so a listener may call select().
    // A click on the segment already on emits its value again.
    if (buttons_[index]->get_active()) chosen_.emit(items_[index].value);
}

Gtk::SizeRequestMode Segments::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void Segments::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                             int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    int widest = 0;
    for (auto* button : buttons_) {
        int min = 0, nat = 0, ignored = 0;
        button->measure(orientation, -1, min, nat, ignored, ignored);
        if (orientation == Gtk::Orientation::HORIZONTAL) {
            minimum += min;
            natural += nat;
            widest = std::max(widest, nat);
        } else {
            minimum = std::max(minimum, min);
            natural = std::max(natural, nat);
        }
    }
    // Natural widths 40, 60 and 50 ask for 3 × 60 = 180 here, but for their sum, 150, at the small
    // size.
    if (orientation == Gtk::Orientation::HORIZONTAL && size_ == ControlSize::regular)
        natural = std::max(natural, widest * static_cast<int>(buttons_.size()));
}

void Segments::size_allocate_vfunc(int width, int height, int) {
    // With no buttons total would stay 0 and the division below would fail.
    if (buttons_.empty()) return;
    std::vector<int> naturals;
    int total = 0;
    for (auto* button : buttons_) {
        int min = 0, nat = 0, ignored = 0;
        button->measure(Gtk::Orientation::HORIZONTAL, -1, min, nat, ignored, ignored);
        // Equal shares at the regular size, shares in proportion to the labels at the small.
        const int share = size_ == ControlSize::small ? std::max(nat, 1) : 1;
        naturals.push_back(share);
        total += share;
    }
    int x = 0;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const bool last = i + 1 == buttons_.size();
        // The last segment takes what rounding left: 100 pixels over three equal shares give 33,
        // 33 and 34. The product is 64-bit so that it cannot overflow an int.
        const int w = last ? width - x : static_cast<int>(static_cast<long long>(width) * naturals[i] / total);
        Gtk::Allocation allocation(x, 0, std::max(w, 0), height);
        buttons_[i]->size_allocate(allocation, -1);
        x += w;
    }
}

}  // namespace tovra

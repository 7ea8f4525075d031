// FitRow.cpp
#include "welcome/FitRow.hpp"

#include <algorithm>
#include <utility>

namespace tovra {

FitRow::FitRow(Gtk::Widget& roomy, Gtk::Widget& tight)
    : Glib::ObjectBase("TovraFitRow"), Gtk::Widget(), roomy_(&roomy), tightRow_(&tight) {
    roomy_->set_parent(*this);
    tightRow_->set_parent(*this);
    tightRow_->set_child_visible(false);
    // A row disposed from C (its page went) reaches its C++ destructor only after GTK checked that
    // no children were left: they go here, as the row is disposed.
    disposed_ = signal_destroy().connect([this] { unparentAll(); });
}

FitRow::~FitRow() {
    disposed_.disconnect();
    unparentAll();
}

void FitRow::unparentAll() {
    for (Gtk::Widget** child : {&roomy_, &tightRow_})
        if (Gtk::Widget* gone = std::exchange(*child, nullptr)) gone->unparent();
}

Gtk::SizeRequestMode FitRow::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void FitRow::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimum_baseline,
                           int& natural_baseline) const {
    minimum = natural = 0;
    minimum_baseline = natural_baseline = -1;
    if (!roomy_) return;
    int roomyMin = 0, roomyNat = 0, tightMin = 0, tightNat = 0, ignored = 0;
    roomy_->measure(orientation, -1, roomyMin, roomyNat, ignored, ignored);
    tightRow_->measure(orientation, -1, tightMin, tightNat, ignored, ignored);
    // As narrow as the tight form allows, as wide as the roomy form wants.
    minimum = orientation == Gtk::Orientation::HORIZONTAL ? tightMin : std::max(roomyMin, tightMin);
    natural = std::max(roomyNat, tightNat);
}

void FitRow::size_allocate_vfunc(int width, int height, int baseline) {
    if (!roomy_) return;
    int minimum = 0, natural = 0, ignored = 0;
    roomy_->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    tight_ = width < natural;
    roomy_->set_child_visible(!tight_);
    tightRow_->set_child_visible(tight_);
    Gtk::Widget& shown = tight_ ? *tightRow_ : *roomy_;
    int shownMin = 0, shownNat = 0;
    shown.measure(Gtk::Orientation::HORIZONTAL, -1, shownMin, shownNat, ignored, ignored);
    const int w = std::clamp(shownNat, shownMin, std::max(width, shownMin));
    shown.size_allocate(Gtk::Allocation((width - w) / 2, 0, w, height), baseline);
}

}  // namespace tovra

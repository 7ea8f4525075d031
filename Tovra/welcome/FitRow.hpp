// FitRow.hpp - a container of two forms of the same row, a roomy one and a tight one: it shows
// the roomy one when the width it gets holds that one's natural width, else the tight one.
#pragma once

#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace tovra {

class FitRow final : public Gtk::Widget {
public:
    /// Both are the row's own from now on.
    FitRow(Gtk::Widget& roomy, Gtk::Widget& tight);
    ~FitRow() override;

    /// Whether the tight form shows, as of the last allocation.
    bool tight() const noexcept { return tight_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int for_size, int& minimum, int& natural, int& minimum_baseline,
                       int& natural_baseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void unparentAll();

    Gtk::Widget* roomy_;
    Gtk::Widget* tightRow_;
    bool tight_ = false;
    sigc::connection disposed_;
};

}  // namespace tovra

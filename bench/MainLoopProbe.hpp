// MainLoopProbe.hpp - what the window benchmarks measure of the main loop: the longest stretch
// without polling, and the end of a drawn frame.
#pragma once

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace tovra::bench {

using Seconds = std::chrono::duration<double>;

// Times the stretches between the main loop's polls: an event that arrives during one waits
// until it ends.
class StallProbe {
public:
    StallProbe() {
        poll_ = g_main_context_get_poll_func(nullptr);
        g_main_context_set_poll_func(nullptr, &StallProbe::probe);
    }
    ~StallProbe() { g_main_context_set_poll_func(nullptr, poll_); }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    /// The longest stretch since the last call, and starts again.
    static Seconds take() {
        const Seconds longest = longest_;
        longest_ = Seconds{0};
        return longest;
    }

private:
    static gint probe(GPollFD* fds, guint count, gint timeout) {
        const auto now = std::chrono::steady_clock::now();
        if (polled_) longest_ = std::max<Seconds>(longest_, now - *polled_);
        const gint result = poll_(fds, count, timeout);
        polled_ = std::chrono::steady_clock::now();
        return result;
    }
    static inline GPollFunc poll_ = nullptr;
    static inline std::optional<std::chrono::steady_clock::time_point> polled_;
    static inline Seconds longest_{0};
};

// Turns the main loop until `widget` has drawn a frame after this call: until that frame's paint
// is over, which comes after its tick, its layout and the drawing of its widgets.
void waitForFrame(Gtk::Widget& widget) {
    struct Frame {
        bool ticked = false;
        bool painted = false;
    } frame;
    widget.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        frame.ticked = true;
        return false;
    });
    auto* clock = gtk_widget_get_frame_clock(widget.gobj());
    const auto handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Frame* f) {
                                                      if (f->ticked) f->painted = true;
                                                  }),
                                                  &frame);
    widget.queue_draw();
    while (!frame.painted) g_main_context_iteration(nullptr, TRUE);
    g_signal_handler_disconnect(clock, handler);
}

}  // namespace tovra::bench

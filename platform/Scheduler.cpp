// Scheduler.cpp - the GLib and the manual scheduler.
#include "platform/Scheduler.hpp"

#include <glib.h>

#include <algorithm>
#include <vector>

#include "platform/Guarded.hpp"

namespace tovra {

namespace detail {

// Runs delayed work once, either from timeouts on a GLib context or from a list stepped by a
// manual clock. Both schedulers put the work in a shared TimerState, referenced by the returned
// handle and by the waiting source or list entry, so the work outlives a dropped handle. Running
// and cancelling both set finished first: whichever comes first wins and the other does nothing.
// No lock guards this state.
struct TimerState {
    bool finished = false;
    std::function<void()> work;
    GSource* source = nullptr;  // owned reference, for the GLib scheduler

    ~TimerState() {
        if (source) g_source_unref(source);
    }
    void run() {
        if (finished) return;
        // Set before the work is called, so a cancel from inside the work returns early.
        finished = true;
        // Release the work before returning so that what it captured goes with it.
        auto work = std::move(this->work);
        this->work = nullptr;
        runGuarded(work, "timer");
    }
    void cancel() {
        if (finished) return;
        finished = true;
        work = nullptr;
        // Destroying the source also frees its callback data, and with it the source's reference
        // to this state.
        if (source) g_source_destroy(source);
    }
};

}  // namespace detail

void TimerHandle::cancel() {
    if (state_) state_->cancel();
}

bool TimerHandle::pending() const { return state_ && !state_->finished; }

GLibScheduler::GLibScheduler(GMainContext* context)
    : context_(g_main_context_ref(context ? context : g_main_context_default())) {}

GLibScheduler::~GLibScheduler() { g_main_context_unref(context_); }

TimerHandle GLibScheduler::after(Clock::Duration delay, std::function<void()> work) {
    auto state = std::make_shared<detail::TimerState>();
    state->work = std::move(work);
    // Round up: a timer never fires before its delay has passed.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, Clock::Duration::zero()));
    GSource* source = g_timeout_source_new(static_cast<guint>(ms.count()));
    // The creation reference passes to the state, so cancel can still use the pointer after the
    // context has let go of the source. State and source refer to each other until the source is
    // destroyed, by firing or by cancel.
    state->source = source;
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::shared_ptr<detail::TimerState>*>(data))->run();
            // Makes the timeout fire once; GLib then calls the notify below, which deletes the
            // heap-held shared_ptr.
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<detail::TimerState>(state),
        [](gpointer data) { delete static_cast<std::shared_ptr<detail::TimerState>*>(data); });
    g_source_attach(source, context_);
    return TimerHandle(std::move(state));
}

struct ManualScheduler::Entry {
    Clock::TimePoint due;
    std::uint64_t seq;
    std::shared_ptr<detail::TimerState> state;
};

ManualScheduler::ManualScheduler(ManualClock& clock)
    : clock_(clock), entries_(std::make_unique<std::vector<Entry>>()) {}

ManualScheduler::~ManualScheduler() = default;

TimerHandle ManualScheduler::after(Clock::Duration delay, std::function<void()> work) {
    auto state = std::make_shared<detail::TimerState>();
    state->work = std::move(work);
    entries_->push_back({clock_.now() + std::max(delay, Clock::Duration::zero()), nextSeq_++, state});
    return TimerHandle(std::move(state));
}

// With work due at 3 and 5 and the clock at 0, advancing by 4 runs the first at 3, leaves the
// second waiting and ends at 4.
void ManualScheduler::advance(Clock::Duration by) {
    const auto target = clock_.now() + by;
    for (;;) {
        std::erase_if(*entries_, [](const Entry& e) { return e.state->finished; });
        auto next = std::min_element(entries_->begin(), entries_->end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        if (next == entries_->end() || next->due > target) break;
        const auto due = next->due;
        // Copied out before the erase invalidates next. The entry has to be gone before the work
        // runs, since the work may call after and reallocate the vector.
        auto state = next->state;
        entries_->erase(next);
        // Work that is already overdue runs at the current time, so the clock is not turned back
        // for it.
        if (due > clock_.now()) clock_.set(due);
        state->run();
    }
    clock_.set(target);
}

std::size_t ManualScheduler::pending() const {
    // Cancelled entries stay in the list until the next advance, so they are filtered out here.
    return std::count_if(entries_->begin(), entries_->end(), [](const Entry& e) { return !e.state->finished; });
}

}  // namespace tovra

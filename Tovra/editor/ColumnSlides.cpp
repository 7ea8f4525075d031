// ColumnSlides.cpp - the slide request, the page's hold answer, the animation and its end.
#include "editor/ColumnSlides.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace tovra {

// Runs one animated change of a side column at a time. A request goes into pending_, the page is
// asked to hold its layout, and answered() or the fallback timer leads to start(), which runs the
// animation; end() then releases the hold and takes up what waits in next_. Callbacks that outlive
// a call watch alive_, and sliding_ counts animations whose end has not been reported.
ColumnSlides::ColumnSlides(SlideHost& host, Scheduler& scheduler)
    : host_(host), scheduler_(scheduler) {}

ColumnSlides::~ColumnSlides() = default;

void ColumnSlides::slide(SideColumn column, bool collapsed) {
    if (!pending_ && sliding_ == 0) {
        // A column already in the wanted state needs no hold, timer or animation, so nothing is
        // recorded.
        if (host_.collapsed(column) == collapsed)
            return;
        if (!host_.mayAnimate()) {
            host_.changeColumns(false, nullptr, [this, column, collapsed] { host_.setCollapsed(column, collapsed); });
            return;
        }
        host_.recordWidths();
        pending_ = {column, collapsed};
        // Both widths are taken before any column moves and sent divided by the zoom: a pane of
        // 900 at zoom 1.5 goes out as 600. The undivided values stay captured for holdPlacement().
        const double zoom = host_.zoom();
        const double from = host_.paneWidth();
        const double to = host_.comingWidth(column, collapsed);
        // Shared by the timer and the reply: whichever comes first sets it, and the other then
        // does nothing, so one request starts at most once.
        auto started = std::make_shared<bool>(false);
        fallback_ = ScopedTimer(scheduler_.after(kHoldAnswerWait, [this, alive = alive_.watch(), started] {
            if (!alive.expired() && !*started) {
                *started = true;
                start();
            }
        }));
        host_.sendHold({{"from", from / zoom}, {"to", to / zoom}},
                       [this, alive = alive_.watch(), started, from, to](const nlohmann::json* reply) {
                           if (!alive.expired())
                               answered(started, from, to, reply);
                       });
        return;
    }
    // The hold request is already out, so only the target changes; start() compares it with the
    // column's state when it gets there.
    if (pending_ && pending_->first == column) {
        pending_->second = collapsed;
        return;
    }
    // The queue keeps one entry per column, the latest request, placed at the back.
    std::erase_if(next_, [column](const auto& entry) { return entry.first == column; });
    next_.emplace_back(column, collapsed);
}

void ColumnSlides::settle(SideColumn column, bool collapsed) {
    if (pending_ && pending_->first == column)
        pending_->second = collapsed;
    std::erase_if(next_, [column](const auto& entry) { return entry.first == column; });
}

void ColumnSlides::answered(const std::shared_ptr<bool>& started, double from, double to, const nlohmann::json* reply) {
    if (*started || !pending_)
        return;
    *started = true;
    fallback_.cancel();
    auto number = [reply](const char* key) -> std::optional<double> {
        if (!reply || !reply->is_object())
            return std::nullopt;
        const auto it = reply->find(key);
        if (it == reply->end() || !it->is_number())
            return std::nullopt;
        return it->get<double>();
    };
    const auto f = number("from"), t = number("to"), h = number("held"), box = number("box"),
               margin = number("margin");
    const auto placement = (f && t && h && box && margin)
                               ? holdPlacement(host_.zoom(), from, to, *f, *t, *h)
                               : std::nullopt;
    // A failed reply, a missing or non-numeric value, or no placement still slides the column,
    // just without pinning the web view.
    if (!placement) {
        start();
        return;
    }
    host_.changeColumns(
        true,
        [this, alive = alive_.watch()] {
            if (!alive.expired())
                start();
        },
        [this, placement, box, margin] {
            held_ = true;
            host_.pin(*placement);
            host_.sendHold({{"box", *box}, {"margin", *margin}}, nullptr);
        });
}

void ColumnSlides::start() {
    if (!pending_)
        return;
    const auto [column, collapsed] = *pending_;
    pending_.reset();
    // The target was reversed or settled during the wait. With no animation to report back, end()
    // has to be called here to release the hold and serve the queue.
    if (host_.collapsed(column) == collapsed) {
        if (sliding_ == 0)
            end();
        return;
    }
    ++sliding_;
    if (collapsed)
        leaving_ = column;
    host_.animate(column, collapsed, [this, alive = alive_.watch()] {
        if (alive.expired())
            return;
        if (--sliding_ == 0 && !pending_)
            end();
    });
}

void ColumnSlides::end() {
    host_.changeColumns(
        true,
        [this, alive = alive_.watch()] {
            if (alive.expired())
                return;
            // slide() fills pending_ when it begins a new slide, which stops the loop. An entry
            // that needs no animation leaves it empty, so the next one gets its turn.
            while (!pending_ && sliding_ == 0 && !next_.empty()) {
                const auto [column, collapsed] = next_.front();
                next_.erase(next_.begin());
                slide(column, collapsed);
            }
        },
        [this] {
            const auto left = std::exchange(leaving_, std::nullopt);
            held_ = false;
            host_.unpin();
            host_.sendHold(nlohmann::json::object(), nullptr);
            host_.slideEnded(left);
        });
}

}  // namespace tovra

// ColumnSlides.hpp - animated showing and hiding of the side columns, one at a time: the page is
// asked to hold its layout first, the web view is pinned during the slide and released after.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "editor/ColumnLayout.hpp"
#include "platform/AliveToken.hpp"
#include "platform/Scheduler.hpp"

namespace tovra {

enum class SideColumn { sidebar, list };

/// How long the page may take to answer a hold request before the slide starts without one.
inline constexpr std::chrono::milliseconds kHoldAnswerWait{300};

/// Main thread only. What a slide needs of its window; the controller answers, tests fake it.
class SlideHost {
public:
    virtual ~SlideHost() = default;
    virtual bool collapsed(SideColumn column) const = 0;
    /// Attached, with a web view and a visible window, not resizing, motion not reduced.
    virtual bool mayAnimate() const = 0;
    /// The page zoom, within its limits.
    virtual double zoom() const = 0;
    /// The editor's width now, and once `column` is `collapsed`.
    virtual double paneWidth() const = 0;
    virtual double comingWidth(SideColumn column, bool collapsed) const = 0;
    virtual void recordWidths() = 0;
    /// Sends `view.hold`; `answer` gets the reply's object, or null on a failure. May be empty.
    virtual void sendHold(const nlohmann::json& payload, std::function<void(const nlohmann::json*)> answer) = 0;
    virtual void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) = 0;
    virtual void pin(const HoldPlacement& placement) = 0;
    /// Puts the web view back on its normal edges and applies the remembered widths.
    virtual void unpin() = 0;
    virtual void setCollapsed(SideColumn column, bool collapsed) = 0;
    /// Animates `column` to `collapsed`; `done` runs once at the end.
    virtual void animate(SideColumn column, bool collapsed, std::function<void()> done) = 0;
    /// A slide that hid `column` ended.
    virtual void slideEnded(std::optional<SideColumn> left) { (void)left; }
};

class ColumnSlides {
public:
    ColumnSlides(SlideHost& host, Scheduler& scheduler);
    ~ColumnSlides();
    ColumnSlides(const ColumnSlides&) = delete;
    ColumnSlides& operator=(const ColumnSlides&) = delete;

    /// Animates `column` to `collapsed`, or queues the request behind the slide under way.
    void slide(SideColumn column, bool collapsed);
    /// `column` was just set to `collapsed` without animation.
    void settle(SideColumn column, bool collapsed);

    int sliding() const noexcept { return sliding_; }
    /// The column being hidden by the running slide.
    std::optional<SideColumn> leaving() const noexcept { return leaving_; }
    std::optional<std::pair<SideColumn, bool>> pending() const noexcept { return pending_; }
    const std::vector<std::pair<SideColumn, bool>>& queued() const noexcept { return next_; }
    bool held() const noexcept { return held_; }

private:
    void answered(const std::shared_ptr<bool>& started, double from, double to, const nlohmann::json* reply);
    void start();
    void end();

    SlideHost& host_;
    Scheduler& scheduler_;
    std::optional<std::pair<SideColumn, bool>> pending_;
    std::vector<std::pair<SideColumn, bool>> next_;
    std::optional<SideColumn> leaving_;
    int sliding_ = 0;
    bool held_ = false;
    ScopedTimer fallback_;
    // Deferred steps do nothing once the slides are gone.
    AliveToken alive_;
};

}  // namespace tovra

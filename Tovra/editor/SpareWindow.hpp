// SpareWindow.hpp - one editor window built ahead of time, without a document, for the next
// document that needs a window, and its rebuild some time after each take.
#pragma once

#include <memory>

#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"

namespace tovra {

class EditorController;
struct EditorServices;

/// Main thread only.
class SpareWindow {
public:
    explicit SpareWindow(std::shared_ptr<const EditorServices> services);
    ~SpareWindow();
    SpareWindow(const SpareWindow&) = delete;
    SpareWindow& operator=(const SpareWindow&) = delete;

    /// The window built ahead, or null.
    const std::shared_ptr<EditorController>& spare() const noexcept { return spare_; }
    /// Hands out the window built ahead, if there is one; there is none afterwards.
    std::shared_ptr<EditorController> take();
    /// Keeps `controller`, whose build steps have all run, as the window built ahead.
    void store(std::shared_ptr<EditorController> controller);

    /// Builds the next window ahead after `delay`, unless one exists, one is scheduled, or the
    /// pool keeps no pre-loaded views. With a delay, input in our windows within the last
    /// moment, or a taken page that has not painted yet, postpones the build, again and again
    /// until the user pauses and the page has painted.
    void refill(Clock::Duration delay);
    bool refillPending() const { return refill_.pending(); }

private:
    void refillDue(Clock::Duration delay);

    std::shared_ptr<const EditorServices> services_;
    std::shared_ptr<EditorController> spare_;
    ScopedTimer refill_;
};

}  // namespace tovra

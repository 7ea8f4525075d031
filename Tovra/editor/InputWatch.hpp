// InputWatch.hpp - when the user last pressed a key, pointed or scrolled in one of our windows:
// background work that would compete with typing waits while that was recent.
#pragma once

#include <optional>

#include "platform/Clock.hpp"

namespace tovra {

/// Main thread only.
class InputWatch {
public:
    explicit InputWatch(const Clock& clock) : clock_(clock) {}

    /// Input arrived now.
    void note() { last_ = clock_.now(); }
    /// Whether input arrived less than `span` ago.
    bool sawInputWithin(Clock::Duration span) const { return last_ && clock_.now() - *last_ < span; }

private:
    const Clock& clock_;
    std::optional<Clock::TimePoint> last_;
};

}  // namespace tovra

// Clock.hpp - the monotonic time that delays and limits are measured against.
#pragma once

#include <chrono>

namespace tovra {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

/// The process's monotonic clock.
class SystemClock final : public Clock {
public:
    TimePoint now() const override;
};

/// A clock that moves only when told to; starts at an arbitrary fixed point.
class ManualClock final : public Clock {
public:
    TimePoint now() const override { return now_; }
    void advance(Duration by) { now_ += by; }
    void set(TimePoint to) { now_ = to; }

private:
    TimePoint now_{std::chrono::hours(1)};
};

}  // namespace tovra

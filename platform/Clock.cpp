// Clock.cpp
#include "platform/Clock.hpp"

namespace tovra {

// Casts the steady clock's reading to the nanosecond Duration that Clock fixes.
Clock::TimePoint SystemClock::now() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

}  // namespace tovra

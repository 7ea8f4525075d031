// moment.hpp - one local calendar reading, as the caller's clock and time zone saw it.
#pragma once

#include <cstdint>

namespace tovra::core {

/// A local date and time already broken into fields. Nothing here is validated: `month` is
/// clamped to 1-12 and `weekday` reduced modulo 7 where it is used, `day` is used as given.
struct Moment {
    std::uint32_t year = 0;             ///< proleptic Gregorian year
    std::uint32_t month = 0;            ///< 1 = January ... 12 = December; 0 reads as 1, above 12 as 12
    std::uint32_t day = 0;              ///< day of the month
    std::uint32_t weekday = 0;          ///< 0 = Sunday ... 6 = Saturday, never derived from the date
    std::uint32_t hour = 0;             ///< 0-23
    std::uint32_t minute = 0;           ///< 0-59
    std::uint32_t second = 0;           ///< 0-59
    std::int32_t utcOffsetMinutes = 0;  ///< local time = UTC + offset, positive east of Greenwich

    bool operator==(const Moment&) const = default;
};

}  // namespace tovra::core

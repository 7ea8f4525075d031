// date_names.hpp - month and weekday names and the week rule of the user's language.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tovra::core {

/// Localised names for date formatting. Unless `months` holds exactly 12 names and `weekdays`
/// exactly 7, formatting ignores the whole value and uses built-in English; pass empty lists
/// to ask for English.
struct DateNames {
    std::vector<std::string> months;            ///< form used inside a date (genitive), January first
    std::vector<std::string> monthsStandalone;  ///< nominative form, January first
    std::vector<std::string> monthsShort;       ///< January first
    std::vector<std::string> weekdays;          ///< Sunday first
    std::vector<std::string> weekdaysShort;     ///< Sunday first
    std::vector<std::string> weekdaysMin;       ///< Sunday first
    std::uint32_t firstWeekday = 0;             ///< 0 = Sunday; taken modulo 7
    std::uint32_t minDaysInFirstWeek = 0;       ///< January days in week 1; 0 reads as 1, above 7 as 7
    std::string language;                       ///< two-letter code selecting the ordinal rule

    bool operator==(const DateNames&) const = default;
};

}  // namespace tovra::core

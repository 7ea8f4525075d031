// moment_format.hpp - dates formatted with Moment.js-style tokens ("YYYY-MM-DD", "dddd, MMMM Do").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "daily/date_names.hpp"
#include "daily/moment.hpp"

namespace tovra::core::daily {

/// Returns `format` with every token replaced by the matching field of `at`, using the names
/// and week rule of `names` when it holds 12 months and 7 weekdays and English otherwise.
/// Never fails: "[...]" copies text literally, a backslash escapes the next token or character,
/// a missing name produces nothing, and every other character is copied unchanged.
std::string format_moment(std::string_view format, const Moment& at, const DateNames& names);

/// Returns the number of weeks (52 or 53) of `year` under the week rule whose weeks start on
/// `dow` (0 = Sunday) and whose first week holds January (7 + dow - doy).
int weeks_in_year(std::int64_t year, int dow, int doy);

}  // namespace tovra::core::daily

// templates.hpp - filling the {{date}}, {{time}} and {{title}} placeholders of a note template.
#pragma once

#include <string>
#include <string_view>

#include "daily/date_names.hpp"
#include "daily/moment.hpp"

namespace tovra::core::daily {

/// Returns `text` with its placeholders filled: {{date}} and {{time}} (optionally
/// {{date:FORMAT}}) format `at`, {{title}} inserts `title`. Names are matched ignoring ASCII
/// case; every other placeholder, and text without a closing "}}", is kept as written. Blank
/// `dateFormat` and `timeFormat` default to "YYYY-MM-DD" and "HH:mm".
std::string fill_template(std::string_view text, std::string_view title, std::string_view dateFormat,
                          std::string_view timeFormat, const Moment& at, const DateNames& names);

}  // namespace tovra::core::daily

// daily_plan.hpp - where today's daily note and its template live.
#pragma once

#include <optional>
#include <string>

namespace tovra::core {

/// Paths of a planned daily note, "/"-separated.
struct DailyPlan {
    std::string note;                     ///< the note file; always ends in ".md"
    std::optional<std::string> template_; ///< the template file, absent when none is configured

    bool operator==(const DailyPlan&) const = default;
};

}  // namespace tovra::core

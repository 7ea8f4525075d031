// FindStatus.cpp
#include "find/FindStatus.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "shell/Localization.hpp"

namespace tovra::FindStatus {

// Turns the page's find state from JSON into a plain struct, and from that struct derives the
// status line and whether replacing is allowed. A separate step maintains the list of recent
// searches. Nothing is kept between calls, so each result depends on the arguments alone. A value
// that is not an object, or a member of the wrong type, reads as zero or false, which the status
// line then shows as no match.
State State::from(const nlohmann::json& value) {
    State state;
    if (!value.is_object()) return state;
    const auto number = [&](const char* key) -> std::int64_t {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_number()) return 0;
        // A count that arrives as a float is cut toward zero, so 3.0 reads as 3.
        return it->is_number_float() ? static_cast<std::int64_t>(it->get<double>()) : it->get<std::int64_t>();
    };
    const auto flag = [&](const char* key) {
        const auto it = value.find(key);
        return it != value.end() && it->is_boolean() && it->get<bool>();
    };
    state.total = number("total");
    state.current = number("current");
    state.capped = flag("capped");
    state.invalid = flag("invalid");
    return state;
}

std::string text(const State& state, const std::string& search) {
    if (search.empty()) return {};
    // Tested before the total, so an invalid expression is reported even when the state still
    // carries a count, such as total 4.
    if (state.invalid) return Localization::title("Invalid regular expression");
    if (state.total == 0) return Localization::title("Not Found");
    const std::string cap = state.capped ? "+" : "";
    const std::string total = std::to_string(state.total);
    // A current of 0 means no match is selected: total 4 then gives "4 matches", while current 1
    // gives "1 of 4".
    if (state.current >= 1) return Localization::format("%@ of %@%@", {std::to_string(state.current), total, cap});
    return Localization::format("%@%@ matches", {total, cap});
}

bool canReplace(const State& state, bool readOnly) { return state.total >= 1 && !readOnly; }

std::vector<std::string> remember(std::vector<std::string> recents, const std::string& search) {
    if (search.empty()) return recents;
    // Removing the old entry first keeps each search once, and repeating a search in a full list
    // pushes no other one out.
    std::erase(recents, search);
    recents.insert(recents.begin(), search);
    if (recents.size() > kMaxRecents) recents.resize(kMaxRecents);
    return recents;
}

}  // namespace tovra::FindStatus

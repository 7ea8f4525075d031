// FindStatus.hpp - what the find bar shows for the page's find state, and its recent searches.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace tovra::FindStatus {

/// Recent searches kept.
inline constexpr std::size_t kMaxRecents = 8;

/// The page's find state ({"total", "current", "capped", "invalid"}); missing values read as
/// 0 and false.
struct State {
    std::int64_t total = 0, current = 0;
    bool capped = false, invalid = false;
    static State from(const nlohmann::json& value);
};

/// "3 of 1000+", "12 matches", "Not Found", "Invalid regular expression", or empty when
/// nothing is searched for.
std::string text(const State& state, const std::string& search);

/// Whether the replace buttons may act: a match, and a document that may change.
bool canReplace(const State& state, bool readOnly);

/// `recents` with `search` moved to the front, at most `kMaxRecents`; unchanged for an empty
/// search.
std::vector<std::string> remember(std::vector<std::string> recents, const std::string& search);

}  // namespace tovra::FindStatus

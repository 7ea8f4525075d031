// PageIssue.hpp - one problem the page check found in the printed pages, as the check script
// reports it in JSON.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

struct PageIssue {
    std::string code;
    std::string title;
    std::string detail;
    /// The page, from 1; none when the issue has no page.
    std::optional<int> page;
    /// Points from the page's bottom edge.
    std::optional<double> y;
    /// The line in the document text; below 1: no place in the text.
    int line = 0;
    int column = 0;
    /// The text to find at that place.
    std::string match;

    bool operator==(const PageIssue&) const = default;
};

/// Writes `page` and `y` only when present.
void to_json(nlohmann::json& out, const PageIssue& issue);
/// Throws nlohmann::json's errors on a missing required key or a value of the wrong type.
void from_json(const nlohmann::json& in, PageIssue& issue);

/// The issues of a check script's reply; none when it is not an array of issue objects.
std::optional<std::vector<PageIssue>> decodeIssues(const nlohmann::json& reply);

}  // namespace tovra

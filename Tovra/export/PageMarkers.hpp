// PageMarkers.hpp - where the marker links, the document's own links and its link targets landed
// in a printed PDF, and what the printer repairs from that. WebKit prints no link annotations, so
// before a pass the page gets tiny white text tokens at the corners of each box, and afterwards
// poppler's text layout tells where each token went.
#pragma once

#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovra {

/// One located box: `page` from 0; the edges in PDF page space (points, y up).
struct PageMarker {
    /// "marker" (a tovra- link; `value` its target), "link" (the document's own link; `value`
    /// its address) or "target" (an element with an id; `value` the id).
    std::string kind;
    std::string value;
    int page = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

namespace PageMarkers {

/// Run in the laid-out page before a pass: replaces the tokens of an earlier pass and answers
/// the table of boxes as [[kind, value], ...], token i standing for entry i.
extern const char* const kPlaceScript;
/// Run before the print that is kept: the tokens leave the PDF, the layout stays.
extern const char* const kHideScript;

/// The boxes of a printed PDF and its pages' heights.
struct Printed {
    std::vector<PageMarker> markers;
    std::vector<double> pageHeights;
};
/// The entries of `table` found in `pdf`, in page order and then in the table's (document)
/// order. An entry whose start token is missing is left out; consecutive boxes of one link on
/// one line are joined.
Printed read(const std::filesystem::path& pdf, const nlohmann::json& table);

/// One table row as the markers place it: page −1 until seen.
struct Row {
    int page = -1;
    double top = 0;
    int endPage = -1;
    double end = 0;
};

/// The rows of one table before which a page break goes, ascending; each joins `splitRows`.
std::vector<int> rowsStartingPages(int table, const std::map<int, Row>& rows, double pageTop, double room,
                                   std::set<std::vector<int>>& splitRows);

/// The repair script of the next pass, or none: breaks before headings left alone at a page's
/// bottom and table splits before rows a page boundary would cut. `topMargin` in points.
std::optional<std::string> fixes(const Printed& printed, double topMargin, std::set<std::vector<int>>& splitRows);

/// The geometry report for the page check, or none without the page probe.
std::optional<std::string> geometry(const Printed& printed, double scale);

/// The repair script's function, applied to (alone, splits) by `fixes`.
extern const char* const kRepairScript;

/// A whole decimal number of a marker's text, with one optional sign; anything else is none.
/// Inline: the PDF module reads markers too, without this library.
inline std::optional<long long> integer(std::string_view text) {
    const bool sign = !text.empty() && (text.front() == '+' || text.front() == '-');
    if (sign && (text.size() == 1 || text[1] < '0' || text[1] > '9')) return std::nullopt;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace PageMarkers
}  // namespace tovra

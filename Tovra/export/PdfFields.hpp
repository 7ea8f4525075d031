// PdfFields.hpp - what a PDF export takes from its document's front matter: the values of the
// header and footer fields, and the document attributes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/PageMarkers.hpp"
#include "settings/Choices.hpp"

namespace tovra::PdfFields {

/// The field values: every front-matter key lower-cased (of keys that differ only in case, the
/// first wins), then `title`, `author` (the front matter's, else empty), `filename` and `today`
/// over keys of the same name.
std::map<std::string, std::string> names(const std::map<std::string, std::string>& frontMatter,
                                         const std::string& title, const std::string& filename,
                                         const std::string& today);

struct Metadata {
    std::string title;
    std::optional<std::string> author;
    /// The front matter's `subject`, else its `description`.
    std::optional<std::string> subject;
    std::vector<std::string> keywords;
};
/// The attributes of the PDF of a document titled `title`.
Metadata metadata(const std::map<std::string, std::string>& frontMatter, const std::string& title);

/// A keywords value ("[a, 'b', c,]") as its items: brackets and spaces trimmed from the whole,
/// split at commas, each item trimmed of spaces and quotes, empty items dropped.
std::vector<std::string> keywords(const std::string& value);

/// What finishing a printed PDF adds: the attributes, the outline of `headings` (the page's
/// heading records) and the running header and footer, their fields expanded but the page fields.
struct PdfFinishing {
    Metadata metadata;
    nlohmann::json headings = nlohmann::json::array();
    std::string header;
    std::string footer;
    /// The margin preset of the pages: the header and footer sit centred in its top margin.
    PrintMargins margins = PrintMargins::normal;
    /// Where the headings, links and link targets landed in the printed pages.
    std::vector<PageMarker> markers;
};

/// Today in the local time zone, as 2025-03-07.
std::string today();

}  // namespace tovra::PdfFields

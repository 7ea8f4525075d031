// PdfFinish.hpp - turns a printed PDF into the delivered one: the marker links out, the
// document's own links in, the outline of its headings, its attributes and the running header
// and footer on every page; written beside the file and renamed over it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/PageMarkers.hpp"
#include "export/PdfFields.hpp"
#include "platform/AppError.hpp"

namespace tovra::PdfFinish {

/// Where a heading landed: its page from 0 and the top left of its marker, in PDF space.
struct Mark {
    int page = 0;
    double x = 0;
    double y = 0;
};

/// The heading marks of `markers` by heading number; the first of a number wins.
std::map<long long, Mark> headingMarks(const std::vector<PageMarker>& markers);

/// `text` with ${pageNo} and ${totalPages}, in any letter case, filled in.
std::string pageFields(const std::string& text, int pageNo, int totalPages);

/// Finishes the PDF at `file` in place under the file's write lock. Fails with "The PDF was
/// saved without its bookmarks and title." (code 3), the file then as it was.
std::optional<AppError> finish(const std::filesystem::path& file, const PdfFields::PdfFinishing& finishing);

}  // namespace tovra::PdfFinish

// PdfFinish+Fields.cpp - the heading marks and page fields of a finished PDF, which both the
// program and its PDF module use: no library beyond the C++ one.
#include "export/PdfFinish.hpp"

#include <cctype>
#include <cstring>

namespace tovra::PdfFinish {

namespace {

// Turns the link markers of a printed PDF into heading positions, and fills the page number and
// page count into a header or footer line, matching field names without regard to letter case.
constexpr const char* kHeadingPrefix = "tovra-heading:";

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Searches a lower-cased copy but cuts from the original. The offsets agree because lower()
// changes text byte by byte and keeps its length. Inserted values are not searched again.
std::string replaceCaseless(const std::string& text, const std::string& field, const std::string& value) {
    const auto folded = lower(text);
    const auto key = lower(field);
    std::string out;
    std::size_t at = 0;
    for (auto found = folded.find(key); found != std::string::npos; found = folded.find(key, at)) {
        out.append(text, at, found - at);
        out += value;
        at = found + key.size();
    }
    return out + text.substr(at);
}

}  // namespace

std::map<long long, Mark> headingMarks(const std::vector<PageMarker>& markers) {
    std::map<long long, Mark> marks;
    for (const auto& marker : markers) {
        if (marker.kind != "marker" || marker.value.rfind(kHeadingPrefix, 0) != 0) continue;
        const auto n = PageMarkers::integer(std::string_view(marker.value).substr(std::strlen(kHeadingPrefix)));
        // A value whose rest is not an integer gives no mark, and emplace leaves an earlier mark
        // of the same number in place.
        if (n) marks.emplace(*n, Mark{marker.page, marker.left, marker.top});
    }
    return marks;
}

std::string pageFields(const std::string& text, int pageNo, int totalPages) {
    // "${PAGENO} of ${totalPages}" with 2 and 5 becomes "2 of 5".
    return replaceCaseless(replaceCaseless(text, "${pageNo}", std::to_string(pageNo)), "${totalPages}",
                           std::to_string(totalPages));
}

}  // namespace tovra::PdfFinish

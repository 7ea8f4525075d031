// PdfFinish+Fields.cpp - the heading marks and page fields of a finished PDF, which both the
// program and its PDF module use: no library beyond the C++ one.
#include "export/PdfFinish.hpp"

#include <cctype>
#include <charconv>
#include <cstring>

namespace tovra::PdfFinish {

namespace {

constexpr const char* kHeadingPrefix = "tovra-heading:";

std::optional<long long> integer(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        if (text.size() == 1 || !std::isdigit(static_cast<unsigned char>(text[1]))) return std::nullopt;
    }
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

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
        const auto n = integer(std::string_view(marker.value).substr(std::strlen(kHeadingPrefix)));
        if (n) marks.emplace(*n, Mark{marker.page, marker.left, marker.top});
    }
    return marks;
}

std::string pageFields(const std::string& text, int pageNo, int totalPages) {
    return replaceCaseless(replaceCaseless(text, "${pageNo}", std::to_string(pageNo)), "${totalPages}",
                           std::to_string(totalPages));
}

}  // namespace tovra::PdfFinish

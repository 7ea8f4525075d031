// PageIssue.cpp
#include "export/PageIssue.hpp"

#include <nlohmann/json.hpp>

namespace tovra {

namespace {

// nlohmann converts between numbers and booleans freely; the reply's types must be the fields'.
const nlohmann::json& typed(const nlohmann::json& in, const char* key, bool (nlohmann::json::*is)() const noexcept) {
    // A missing key throws here, and a null value fails the type check below.
    const auto& value = in.at(key);
    // Throws the library's own exception type, so decodeIssues() catches it together with the
    // errors of at().
    if (!(value.*is)()) throw nlohmann::json::type_error::create(302, std::string(key) + " has the wrong type", &in);
    return value;
}

}  // namespace

void to_json(nlohmann::json& out, const PageIssue& issue) {
    out = {{"code", issue.code}, {"title", issue.title},   {"detail", issue.detail},
           {"line", issue.line}, {"column", issue.column}, {"match", issue.match}};
    // An absent value leaves its key out; it is not written as null.
    if (issue.page) out["page"] = *issue.page;
    if (issue.y) out["y"] = *issue.y;
}

void from_json(const nlohmann::json& in, PageIssue& issue) {
    using json = nlohmann::json;
    if (!in.is_object()) throw json::type_error::create(302, "an issue is an object", &in);
    issue.code = typed(in, "code", &json::is_string).get<std::string>();
    issue.title = typed(in, "title", &json::is_string).get<std::string>();
    issue.detail = typed(in, "detail", &json::is_string).get<std::string>();
    issue.match = typed(in, "match", &json::is_string).get<std::string>();
    // The line and the column must be JSON integers: 3 passes, 3.0 and true do not.
    issue.line = typed(in, "line", &json::is_number_integer).get<int>();
    issue.column = typed(in, "column", &json::is_number_integer).get<int>();
    // The target may hold values from before, so both are cleared; a key that is absent or null
    // then means none.
    issue.page.reset();
    issue.y.reset();
    if (const auto page = in.find("page"); page != in.end() && !page->is_null()) {
        if (!page->is_number_integer()) throw json::type_error::create(302, "page has the wrong type", &in);
        issue.page = page->get<int>();
    }
    if (const auto y = in.find("y"); y != in.end() && !y->is_null()) {
        // Unlike the page, y may be whole or fractional, so 2 and 2.5 both pass.
        if (!y->is_number()) throw json::type_error::create(302, "y has the wrong type", &in);
        issue.y = y->get<double>();
    }
}

std::optional<std::vector<PageIssue>> decodeIssues(const nlohmann::json& reply) {
    if (!reply.is_array()) return std::nullopt;
    try {
        // One malformed issue discards the whole reply, while an empty array gives an empty list,
        // which differs from none.
        return reply.get<std::vector<PageIssue>>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace tovra

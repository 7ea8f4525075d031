// PdfFields.cpp
#include "export/PdfFields.hpp"

#include <glib.h>

#include "export/PrintOptions.hpp"

namespace tovra::PdfFields {

namespace {

// Derives the field values and metadata of a PDF from a document's front matter. names() lets the
// document's own title, file name and date overrule front matter keys, while metadata() falls back
// from one key to another and splits the keywords through keywords().
std::string trimmed(const std::string& text, const char* characters) {
    const auto first = text.find_first_not_of(characters);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

// A key that is present but empty gives an empty string, not none, so it still stops the fallbacks
// in metadata().
std::optional<std::string> value(const std::map<std::string, std::string>& frontMatter, const char* key) {
    const auto found = frontMatter.find(key);
    return found == frontMatter.end() ? std::nullopt : std::optional(found->second);
}

}  // namespace

std::map<std::string, std::string> names(const std::map<std::string, std::string>& frontMatter,
                                         const std::string& title, const std::string& filename,
                                         const std::string& today) {
    std::map<std::string, std::string> out;
    // When two keys share a field name, try_emplace keeps the first in the map's sorted order. The
    // assignments below overwrite on purpose.
    for (const auto& [key, text] : frontMatter) out.try_emplace(PrintOptions::fieldName(key), text);
    out["title"] = title;
    out["author"] = value(frontMatter, "author").value_or("");
    out["filename"] = filename;
    out["today"] = today;
    return out;
}

std::vector<std::string> keywords(const std::string& value) {
    const auto whole = trimmed(value, "[] ");
    std::vector<std::string> out;
    std::size_t at = 0;
    // `[a, "b c",]` is trimmed to `a, "b c",` and gives "a" and "b c"; the empty piece after the
    // last comma is dropped. The last piece ends at the text's size, which puts `at` one past it
    // and ends the loop.
    while (at <= whole.size()) {
        const auto comma = std::min(whole.find(',', at), whole.size());
        auto item = trimmed(whole.substr(at, comma - at), " \"'");
        if (!item.empty()) out.push_back(std::move(item));
        at = comma + 1;
    }
    return out;
}

Metadata metadata(const std::map<std::string, std::string>& frontMatter, const std::string& title) {
    Metadata out{title, value(frontMatter, "author"), value(frontMatter, "subject"), {}};
    if (!out.subject) out.subject = value(frontMatter, "description");
    out.keywords = keywords(value(frontMatter, "keywords").value_or(value(frontMatter, "tags").value_or("")));
    return out;
}

std::string today() {
    GDateTime* now = g_date_time_new_now_local();
    gchar* text = g_date_time_format(now, "%Y-%m-%d");
    std::string out(text);
    g_free(text);
    g_date_time_unref(now);
    return out;
}

}  // namespace tovra::PdfFields

// templates.cpp - the placeholder scanner.
#include "daily/templates.hpp"

#include <optional>

#include "daily/moment_format.hpp"
#include "daily/white_space.hpp"

namespace tovra::core::daily {
namespace {

// Fills template placeholders in a single pass from left to right. fill_template finds each "}}",
// pairs it with the nearest "{{" before it, and writes the text and the value to the output.
// Inserted values are not scanned again, so a title containing "{{date}}" stays as it is.
// ascii_lower makes the names match in either case and leaves bytes outside A-Z alone.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string fill_template(std::string_view text, std::string_view title, std::string_view dateFormat,
                          std::string_view timeFormat, const Moment& at, const DateNames& names) {
    const std::string_view defaultDate = has_non_white_space(dateFormat) ? dateFormat : "YYYY-MM-DD";
    const std::string_view defaultTime = has_non_white_space(timeFormat) ? timeFormat : "HH:mm";

    std::string out;
    std::string_view rest = text;
    for (;;) {
        const std::size_t close = rest.find("}}");
        if (close == std::string_view::npos) break;
        // The innermost opener: "{{a{{date}}" keeps "{{a" and fills "{{date}}".
        const std::size_t open = close < 2 ? std::string_view::npos : rest.rfind("{{", close - 2);
        // Without an opener the text is copied through this "}}", so the next search starts after
        // it and the loop moves forward.
        if (open == std::string_view::npos) {
            out.append(rest.substr(0, close + 2));
            rest.remove_prefix(close + 2);
            continue;
        }
        out.append(rest.substr(0, open));
        const std::string_view content = trim_white_space(rest.substr(open + 2, close - open - 2));
        // Only the first colon separates name and format, so "{{time:HH:mm}}" gives "time" and
        // "HH:mm".
        const std::size_t colon = content.find(':');
        const std::string name =
            ascii_lower(trim_white_space(colon == std::string_view::npos ? content : content.substr(0, colon)));
        // An absent format differs from an empty one: "{{date}}" takes the default, "{{date:}}"
        // formats with an empty string, and "{{title:}}" is kept as written.
        std::optional<std::string_view> format;
        if (colon != std::string_view::npos) format = trim_white_space(content.substr(colon + 1));

        if (name == "date") out += format_moment(format.value_or(defaultDate), at, names);
        else if (name == "time") out += format_moment(format.value_or(defaultTime), at, names);
        else if (name == "title" && !format) out.append(title);
        else out.append(rest.substr(open, close + 2 - open));
        rest.remove_prefix(close + 2);
    }
    out.append(rest);
    return out;
}

}  // namespace tovra::core::daily

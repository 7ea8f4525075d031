// FirstScreen.cpp - the page's script replaces this DOM with the editor in the same task that
// builds it, so no frame shows neither.
#include "web/FirstScreen.hpp"

#include <string_view>

namespace tovra {

namespace {

// More lines than the tallest window shows; a line longer than this wraps past the screen anyway.
constexpr std::size_t kLines = 80;
constexpr std::size_t kLineBytes = 2000;

void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\r': break;
        default: out += c;
        }
    }
}

// The heading level of an ATX heading line, or 0.
int headingLevel(std::string_view line) {
    std::size_t marks = 0;
    while (marks < line.size() && line[marks] == '#') ++marks;
    if (marks == 0 || marks > 6) return 0;
    return marks == line.size() || line[marks] == ' ' || line[marks] == '\t' ? static_cast<int>(marks) : 0;
}

}  // namespace

std::string firstScreenHtml(const nlohmann::json& payload) {
    const auto text = payload.find("text");
    if (text == payload.end() || !text->is_string()) return {};
    const auto mode = payload.find("mode");
    const bool live = mode == payload.end() || !mode->is_string() || mode->get_ref<const std::string&>() != "source";
    const std::string_view all = text->get_ref<const std::string&>();
    std::string out = live ? "<div class=\"cm-editor tovra-live tovra-first\">" : "<div class=\"cm-editor tovra-source tovra-first\">";
    out += "<div class=\"cm-scroller\"><div class=\"cm-content\">";
    std::size_t at = 0;
    for (std::size_t n = 0; n < kLines && at <= all.size(); ++n) {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        std::string_view line = all.substr(at, end - at);
        if (line.size() > kLineBytes) line = line.substr(0, kLineBytes);
        const int level = live ? headingLevel(line) : 0;
        if (level) {
            out += "<div class=\"cm-line cm-live-h cm-live-h" + std::to_string(level) + "\">";
        } else {
            out += "<div class=\"cm-line\">";
        }
        if (line.empty()) {
            out += "<br>";
        } else if (level) {
            // The marks in the editor's highlighting: dimmed, inside the bold heading.
            out += "<span class=\"tok-heading\"><span class=\"tok-mark\">";
            out += std::string(static_cast<std::size_t>(level), '#');
            out += "</span>";
            appendEscaped(out, line.substr(static_cast<std::size_t>(level)));
            out += "</span>";
        } else {
            appendEscaped(out, line);
        }
        out += "</div>";
        at = end + 1;
    }
    out += "</div></div></div>";
    return out;
}

}  // namespace tovra

// FirstScreen.cpp - the page's script replaces this DOM with the editor in the task that builds
// it, so no frame shows neither. Only text the editor shows exactly so is served: plain lines
// and ATX headings; anything the editor would decorate otherwise leaves the page as it was.
#include "web/FirstScreen.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tovra {

namespace {

// More lines than the tallest window shows; the text below them waits for the editor.
constexpr std::size_t kLines = 80;
constexpr std::size_t kLineBytes = 2000;

// The heading level of an ATX heading line, or 0.
int headingLevel(std::string_view line) {
    std::size_t marks = 0;
    while (marks < line.size() && line[marks] == '#') ++marks;
    if (marks == 0 || marks > 6) return 0;
    return marks == line.size() || line[marks] == ' ' ? static_cast<int>(marks) : 0;
}

// Whether the editor shows `line` (without its heading marks) as plain text: no character that
// may begin emphasis, code, links, HTML, math, marks of the page's own, and no start of a list,
// quote, code block, rule or front matter.
bool plain(std::string_view line, bool heading) {
    if (line.size() > kLineBytes) return false;
    if (!heading) {
        const auto text = line.find_first_not_of(' ');
        if (text == std::string_view::npos) return true;
        if (text >= 4) return false;
        if (std::string_view("-+>").find(line[text]) != std::string_view::npos) return false;
        // An ordered list's number.
        auto digits = text;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        if (digits > text && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) return false;
    }
    for (const char c : line)
        if (std::string_view("*_`[]!<>|$~=^\\&#{}@\t\r").find(c) != std::string_view::npos) return false;
    // The starts of links the editor finds without brackets (an address's '@' is refused above);
    // any other colon is text.
    if (line.find("://") != std::string_view::npos) return false;
    for (auto at = line.find_first_of("wW"); at != std::string_view::npos; at = line.find_first_of("wW", at + 1))
        if (line.size() - at >= 4 && g_ascii_strncasecmp(line.data() + at, "www.", 4) == 0) return false;
    return true;
}

// plain() lets none of these through; escaped all the same, as the text is the user's.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
}

// UTF-16 units of `text`, the measure of the page's positions.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool flag(const nlohmann::json& object, const char* group, const char* key) {
    const auto g = object.find(group);
    if (g == object.end() || !g->is_object()) return false;
    const auto v = g->find(key);
    return v != g->end() && v->is_boolean() && v->get<bool>();
}

}  // namespace

std::string firstScreenHtml(const nlohmann::json& payload) {
    const auto text = payload.find("text");
    if (text == payload.end() || !text->is_string()) return {};
    // A note opened scrolled away from its top shows other lines than these.
    if (const auto scroll = payload.find("scrollTop");
        scroll != payload.end() && scroll->is_number() && scroll->get<double>() > 0)
        return {};
    const auto settings = payload.find("settings");
    if (settings != payload.end() && settings->is_object() &&
        (flag(*settings, "editor", "focusMode") || flag(*settings, "editor", "typewriterMode") ||
         flag(*settings, "editor", "partsOfSpeech")))
        return {};
    const auto mode = payload.find("mode");
    const bool live = mode == payload.end() || !mode->is_string() || mode->get_ref<const std::string&>() != "source";
    // The lines the selection touches show their heading marks in live mode.
    std::size_t selFrom = 0;
    std::size_t selTo = 0;
    if (const auto selection = payload.find("selection"); selection != payload.end() && selection->is_object()) {
        const auto number = [&](const char* key) -> std::size_t {
            const auto v = selection->find(key);
            const bool counted = v != selection->end() && v->is_number_integer() && v->get<std::int64_t>() > 0;
            return counted ? v->get<std::size_t>() : 0;
        };
        selFrom = std::min(number("anchor"), number("head"));
        selTo = std::max(number("anchor"), number("head"));
    }

    const std::string_view all = text->get_ref<const std::string&>();
    if (all.starts_with("---")) return {};
    std::string out = live ? "<div class=\"cm-editor tovra-live tovra-first\">"
                           : "<div class=\"cm-editor tovra-source tovra-first\">";
    out += "<div class=\"cm-scroller\"><div class=\"cm-content\">";
    std::size_t at = 0;
    std::size_t units = 0;  // where the line starts, in the page's positions
    for (std::size_t n = 0; n < kLines && at <= all.size(); ++n) {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        const std::string_view line = all.substr(at, end - at);
        const std::size_t lineUnits = utf16Length(line);
        const int level = headingLevel(line);
        const std::string_view rest = line.substr(static_cast<std::size_t>(level));
        if (!plain(rest, level > 0)) return {};
        if (level && live) {
            out += "<div class=\"cm-line cm-live-h cm-live-h" + std::to_string(level) + "\">";
        } else {
            out += "<div class=\"cm-line\">";
        }
        if (line.empty()) {
            out += "<br>";
        } else if (level) {
            // Highlighted as the editor does; in live mode its marks and their space are hidden
            // unless the selection touches the line.
            const bool selected = selFrom <= units + lineUnits && selTo >= units;
            if (!live || selected) {
                out += "<span class=\"tok-heading\"><span class=\"tok-mark\">" +
                       std::string(static_cast<std::size_t>(level), '#') + "</span>";
                appendEscaped(out, rest);
                out += "</span>";
            } else {
                // What the editor leaves where it hides a range at the start of a line.
                out += "<img class=\"cm-widgetBuffer\" aria-hidden=\"true\"><span contenteditable=\"false\"></span>"
                       "<img class=\"cm-widgetBuffer\" aria-hidden=\"true\">";
                if (const auto shown = rest.starts_with(' ') ? rest.substr(1) : rest; shown.empty()) {
                    out += "<br>";
                } else {
                    out += "<span class=\"tok-heading\">";
                    appendEscaped(out, shown);
                    out += "</span>";
                }
            }
        } else {
            appendEscaped(out, line);
        }
        out += "</div>";
        units += lineUnits + 1;
        at = end + 1;
    }
    out += "</div></div></div>";
    return out;
}

}  // namespace tovra

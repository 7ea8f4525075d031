// FirstScreen.cpp - the page's script replaces this DOM with the editor in the task that builds
// it, so no frame shows neither. Each line is drawn as live mode draws it on its first frame:
// the same line classes, hidden marks as the editor leaves them (two widget buffers around an
// empty span), bullets, task boxes and ordered numbers, and the emphasis, code and link spans.
// Where the editor would draw something whose look or height only it knows (a formula, a
// diagram, a table, a picture, HTML, a callout) or where the two readings of the text might
// differ, the screen stops before that block: the lines above are exact, the rest waits.
#include "web/FirstScreen.hpp"

#include <glib.h>
#include <md4c.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tovra {

namespace {

// More lines than the tallest window shows; the text below them waits for the editor.
constexpr std::size_t kLines = 80;
constexpr std::size_t kLineBytes = 2000;
// A block may close (a fence, an emphasis) below the screen; this far is looked at.
constexpr std::size_t kLookahead = 40;

constexpr std::string_view kHidden =
    "<img class=\"cm-widgetBuffer\" aria-hidden=\"true\"><span contenteditable=\"false\"></span>"
    "<img class=\"cm-widgetBuffer\" aria-hidden=\"true\">";
constexpr std::string_view kBuffer = "<img class=\"cm-widgetBuffer\" aria-hidden=\"true\">";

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

bool flag(const nlohmann::json& object, const char* group, const char* key, bool fallback = false) {
    const auto g = object.find(group);
    if (g == object.end() || !g->is_object()) return fallback;
    const auto v = g->find(key);
    return v != g->end() && v->is_boolean() ? v->get<bool>() : fallback;
}

std::size_t indentOf(std::string_view line) {
    const auto text = line.find_first_not_of(' ');
    return text == std::string_view::npos ? line.size() : text;
}

bool blank(std::string_view line) { return indentOf(line) == line.size(); }

// The heading level of an ATX heading line, or 0.
int headingLevel(std::string_view line) {
    std::size_t marks = 0;
    while (marks < line.size() && line[marks] == '#') ++marks;
    if (marks == 0 || marks > 6) return 0;
    return marks == line.size() || line[marks] == ' ' ? static_cast<int>(marks) : 0;
}

// "***", "- - -", "___": a thematic break (after a paragraph, dashes underline it instead).
bool ruleLine(std::string_view line) {
    const auto at = indentOf(line);
    if (at > 3 || at == line.size() || std::string_view("-*_").find(line[at]) == std::string_view::npos) return false;
    std::size_t marks = 0;
    for (const char c : line.substr(at)) {
        if (c == line[at]) ++marks;
        else if (c != ' ') return false;
    }
    return marks >= 3;
}

bool underlineLine(std::string_view line) {
    const auto at = indentOf(line);
    if (at > 3 || at == line.size() || (line[at] != '=' && line[at] != '-')) return false;
    const auto end = line.find_first_not_of(line[at], at);
    return end == std::string_view::npos || blank(line.substr(end));
}

// The fence's run ("```" or "~~~~") when `line` opens or closes fenced code.
std::string_view fenceOf(std::string_view line) {
    const auto at = indentOf(line);
    if (at > 3 || at == line.size() || (line[at] != '`' && line[at] != '~')) return {};
    const auto end = std::min(line.find_first_not_of(line[at], at), line.size());
    return end - at >= 3 ? line.substr(at, end - at) : std::string_view();
}

struct ListMark {
    std::size_t markFrom = 0;
    std::size_t markTo = 0;
    bool ordered = false;
    char delimiter = 0;
    bool startsAtOne = false;
    std::size_t taskAt = std::string_view::npos;  // where "[ ]" starts
    bool checked = false;
};

// The list marker that starts `line`, if any; items without text are left to the editor.
std::optional<ListMark> listMark(std::string_view line) {
    ListMark m;
    m.markFrom = indentOf(line);
    auto at = m.markFrom;
    if (at == line.size()) return std::nullopt;
    if (std::string_view("-+*").find(line[at]) != std::string_view::npos) {
        ++at;
    } else {
        while (at < line.size() && at - m.markFrom < 9 && line[at] >= '0' && line[at] <= '9') ++at;
        if (at == m.markFrom || at == line.size() || (line[at] != '.' && line[at] != ')')) return std::nullopt;
        m.ordered = true;
        m.delimiter = line[at];
        m.startsAtOne = line.substr(m.markFrom, at - m.markFrom) == "1";
        ++at;
    }
    m.markTo = at;
    if (at == line.size() || line[at] != ' ' || blank(line.substr(at))) return std::nullopt;
    // Five blanks after the marker start indented code in the item.
    if (indentOf(line.substr(at)) > 4) return std::nullopt;
    const auto box = line.substr(at + 1);
    if (box.size() > 4 && box[0] == '[' && box[2] == ']' && box[3] == ' ' && std::string_view(" xX").find(box[1]) != std::string_view::npos) {
        m.taskAt = at + 1;
        m.checked = box[1] != ' ';
    }
    return m;
}

// Whether a line starts a block of its own: a paragraph's line that does is not one.
bool startsBlock(std::string_view line) {
    const auto at = indentOf(line);
    if (at == line.size()) return true;
    if (at > 3) return true;
    // A list marker, with its item's text or without.
    auto mark = at;
    while (mark < line.size() && line[mark] >= '0' && line[mark] <= '9') ++mark;
    const bool marker = mark > at ? mark < line.size() && (line[mark] == '.' || line[mark] == ')')
                                  : std::string_view("-+*").find(line[at]) != std::string_view::npos;
    if (marker && (mark + 1 >= line.size() || line[mark + 1] == ' ')) return true;
    return headingLevel(line.substr(at)) || line[at] == '>' || line[at] == '<' || line[at] == '|' || ruleLine(line) ||
           underlineLine(line) || !fenceOf(line).empty();
}

// What each byte of a block's text is on screen.
enum Look : std::uint16_t {
    kHide = 1,
    kEm = 2,
    kStrong = 4,
    kCode = 8,
    kLink = 16,
    kWiki = 32,
    kSeen = 64,  // md4c reported it as text
    kWikiFound = 128,    // a wiki link whose note is known to exist,
    kWikiMissing = 256,  // or known not to; neither: not known yet
};

// Inline spans come from md4c, which reads emphasis, code spans and links as the editor's
// CommonMark parser does. It reports no marks, only the text between them, pointing into the
// buffer it was given: whatever it leaves out inside a line is markup, which live mode hides.
// The extensions it reads otherwise than the editor (autolinks, strikethrough, math, wiki links)
// stay off, and their characters stop the screen or are read here (wiki links).
struct SpanReader {
    std::string_view text;
    std::vector<std::uint16_t> looks;
    int em = 0;
    int strong = 0;
    int code = 0;
    int link = 0;
    int paragraphs = 0;
    bool refused = false;

    static int enterBlock(MD_BLOCKTYPE type, void*, void* self) {
        auto& r = *static_cast<SpanReader*>(self);
        if (type == MD_BLOCK_P) ++r.paragraphs;
        else if (type != MD_BLOCK_DOC) r.refused = true;
        return 0;
    }
    static int leaveBlock(MD_BLOCKTYPE, void*, void*) { return 0; }
    static int span(MD_SPANTYPE type, void* self, int step) {
        auto& r = *static_cast<SpanReader*>(self);
        switch (type) {
        case MD_SPAN_EM: r.em += step; break;
        case MD_SPAN_STRONG: r.strong += step; break;
        case MD_SPAN_CODE: r.code += step; break;
        case MD_SPAN_A: r.link += step; break;
        default: r.refused = true;
        }
        return 0;
    }
    static int enterSpan(MD_SPANTYPE type, void*, void* self) { return span(type, self, 1); }
    static int leaveSpan(MD_SPANTYPE type, void*, void* self) { return span(type, self, -1); }
    static int onText(MD_TEXTTYPE type, const MD_CHAR* at, MD_SIZE size, void* self) {
        auto& r = *static_cast<SpanReader*>(self);
        if (type == MD_TEXT_BR || type == MD_TEXT_SOFTBR) return 0;
        if (type != MD_TEXT_NORMAL && type != MD_TEXT_CODE && type != MD_TEXT_ENTITY) {
            r.refused = true;
            return 0;
        }
        // Code spans across lines hand their line breaks as text of md4c's own.
        if (at < r.text.data() || at + size > r.text.data() + r.text.size()) return 0;
        const std::uint16_t look = kSeen | (r.em ? kEm : 0) | (r.strong ? kStrong : 0) | (r.code ? kCode : 0) |
                                  (r.link ? kLink : 0);
        std::fill_n(r.looks.begin() + (at - r.text.data()), size, look);
        return 0;
    }
};

std::string_view trimmed(std::string_view text) {
    const auto from = text.find_first_not_of(" \t");
    if (from == std::string_view::npos) return {};
    return text.substr(from, text.find_last_not_of(" \t") + 1 - from);
}

// A [[wiki link]] as the page's own pattern finds it: hides the brackets and the name before
// a display text, and marks the rest found or missing as far as `exists` knows. False when the
// text has one the screen does not draw.
bool readWikiLinks(std::string_view text, std::vector<std::uint16_t>& looks, const WikiNoteLookup& exists) {
    for (auto open = text.find("[["); open != std::string_view::npos; open = text.find("[[", open + 2)) {
        const auto close = text.find("]]", open + 2);
        if (close == std::string_view::npos) return false;
        const auto inner = text.substr(open + 2, close - open - 2);
        const auto to = close + 2;
        if (inner.find_first_of("[]\n*_`") != std::string_view::npos) return false;
        if ((open > 0 && (text[open - 1] == '!' || text[open - 1] == '[')) ||
            (to < text.size() && std::string_view("([]").find(text[to]) != std::string_view::npos))
            return false;
        const auto bar = inner.find('|');
        auto name = inner.substr(0, std::min(inner.find('#'), bar));
        if (blank(name)) return false;
        std::size_t shown = open + 2;
        if (bar != std::string_view::npos) {
            if (blank(inner.substr(bar + 1))) return false;
            shown = open + 3 + bar;
        }
        std::fill(looks.begin() + open, looks.begin() + shown, kHide);
        const auto known = exists ? exists(trimmed(name)) : std::nullopt;
        const std::uint16_t look = kWiki | (known ? (*known ? kWikiFound : kWikiMissing) : 0);
        std::fill(looks.begin() + shown, looks.begin() + close, look);
        std::fill(looks.begin() + close, looks.begin() + to, kHide);
        open = close;
    }
    return true;
}

// The look of each byte of `text` (a block's lines, their block marks taken off, joined by
// "\n"), or nothing when the editor might draw some of it otherwise.
// `wiki` is null while wiki links are off.
std::optional<std::vector<std::uint16_t>> readSpans(std::string_view text, const WikiNoteLookup* wiki) {
    // Characters that start what md4c reads otherwise or not at all (math, HTML, tables,
    // strikethrough, marks of the page's own, escapes, tags), and the starts of bare links.
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (std::string_view("<$^~=\\{}\t\r").find(c) != std::string_view::npos) return std::nullopt;
        if (c == '!' && at + 1 < text.size() && text[at + 1] == '[') return std::nullopt;
    }

    SpanReader reader{text, std::vector<std::uint16_t>(text.size(), 0)};
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_FLAG_NOHTML | MD_FLAG_NOINDENTEDCODEBLOCKS;
    parser.enter_block = &SpanReader::enterBlock;
    parser.leave_block = &SpanReader::leaveBlock;
    parser.enter_span = &SpanReader::enterSpan;
    parser.leave_span = &SpanReader::leaveSpan;
    parser.text = &SpanReader::onText;
    if (md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &reader) != 0 || reader.refused ||
        reader.paragraphs != 1)
        return std::nullopt;

    auto& looks = reader.looks;
    // Blanks md4c drops at the ends of lines are shown; anything else it left out is a mark.
    for (std::size_t from = 0; from <= text.size();) {
        const auto end = std::min(text.find('\n', from), text.size());
        std::size_t a = from;
        while (a < end && text[a] == ' ' && !looks[a]) looks[a++] = kSeen;
        std::size_t b = end;
        while (b > a && text[b - 1] == ' ' && !looks[b - 1]) looks[--b] = kSeen;
        for (std::size_t i = a; i < b; ++i)
            if (!looks[i]) looks[i] = kHide;
        from = end + 1;
    }
    const auto wikiStart = wiki ? text.find("[[") : std::string_view::npos;
    std::vector<std::uint16_t> wikiLooks(text.size(), 0);
    if (wikiStart != std::string_view::npos && !readWikiLinks(text, wikiLooks, *wiki)) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (wikiLooks[i]) {
            // A wiki link in a code span or a link is text there.
            if (looks[i] & (kCode | kLink | kHide)) return std::nullopt;
            looks[i] = wikiLooks[i] == kHide ? kHide : (looks[i] & (kEm | kStrong)) | wikiLooks[i];
            continue;
        }
        const char c = text[i];
        // Bare addresses are links to the editor; inside a link's hidden target they are not seen.
        if (!(looks[i] & (kHide | kCode)) &&
            (c == '@' || text.substr(i).starts_with("://") ||
             ((c == 'w' || c == 'W') && text.size() - i >= 4 && g_ascii_strncasecmp(text.data() + i, "www.", 4) == 0)))
            return std::nullopt;
        // A lone bracket or a reference is a link to the editor's parser, whatever it names.
        if ((c == '[' || c == ']' || c == '|' || c == '#') && !(looks[i] & (kHide | kCode))) return std::nullopt;
        if (c == '\n' && i > 0 && i + 1 < text.size() && (looks[i - 1] & looks[i + 1] & (kCode | kLink)))
            return std::nullopt;
        // md4c trims a code span's blanks, the editor shows them.
        if ((looks[i] & kCode) && (i == 0 || !(looks[i - 1] & kCode)) && (i == 0 || text[i - 1] != '`'))
            return std::nullopt;
        if ((looks[i] & kCode) && (i + 1 == text.size() || !(looks[i + 1] & kCode)) &&
            (i + 1 == text.size() || text[i + 1] != '`'))
            return std::nullopt;
    }
    return looks;
}

// One line's text as runs of the editor's spans; `context` is the class the block gives all
// its text (a heading's, a list's, a quote's).
void appendRuns(std::string& out, std::string_view text, const std::uint16_t* looks, std::string_view context) {
    for (std::size_t at = 0; at < text.size();) {
        const auto look = looks[at];
        std::size_t end = at + 1;
        while (end < text.size() && looks[end] == look) ++end;
        if (look & kHide) {
            out += kHidden;
            at = end;
            continue;
        }
        std::string classes(context);
        const auto add = [&](std::uint16_t bit, std::string_view name) {
            if (!(look & bit)) return;
            if (!classes.empty()) classes += ' ';
            classes += name;
        };
        add(kEm, "tok-em");
        add(kStrong, "tok-strong");
        add(kCode, "tok-code");
        add(kLink | kWiki, "tok-link");
        std::string close;
        // The editor's classes for a wiki link, found, missing, or not yet answered.
        if (look & kWiki)
            out += look & kWikiFound     ? "<span class=\"cm-wiki-link cm-live-link\">"
                   : look & kWikiMissing ? "<span class=\"cm-wiki-link cm-wiki-missing cm-live-link\">"
                                         : "<span class=\"cm-wiki-link cm-wiki-pending cm-live-link\">",
                close += "</span>";
        if (look & kLink) out += "<span class=\"cm-live-link\">", close += "</span>";
        if (look & kCode) out += "<span class=\"cm-live-code\">", close += "</span>";
        if (!classes.empty()) out += "<span class=\"" + classes + "\">", close += "</span>";
        appendEscaped(out, text.substr(at, end - at));
        out += close;
        at = end;
    }
}

struct Line {
    std::string_view text;
    std::size_t from = 0;  // in the page's positions
};

// The first screen of a note in live mode, line by line into `out`.
class LiveScreen {
public:
    LiveScreen(std::vector<Line> lines, std::size_t selFrom, std::size_t selTo, const WikiNoteLookup* wiki)
        : lines_(std::move(lines)), selFrom_(selFrom), selTo_(selTo), wiki_(wiki) {}

    /// The lines drawn; fewer than there are when a block stopped the screen.
    std::size_t draw(std::string& out) {
        std::size_t at = 0;
        // Where the last list item's text starts, while a list may go on: an item indented
        // four more than that is code in the item.
        std::size_t listContent = 0;
        // The last item's marker while the lines above are its text.
        std::optional<ListMark> above;
        while (at < std::min(lines_.size(), kLines)) {
            const auto line = lines_[at].text;
            if (line.size() > kLineBytes) break;
            if (blank(line)) {
                above.reset();
                if (!line.empty()) break;
                out += "<div class=\"cm-line\"><br></div>";
                ++at;
                continue;
            }
            if (at == 0 && line.starts_with("---")) break;
            std::size_t next = 0;
            std::size_t content = 0;
            if (const int level = headingLevel(line)) {
                next = heading(out, at, level);
            } else if (!fenceOf(line).empty()) {
                next = fenced(out, at);
            } else if (ruleLine(line)) {
                next = rule(out, at);
            } else if (line[indentOf(line)] == '>') {
                next = quote(out, at);
            } else if (const auto mark = listMark(line)) {
                if (mark->markFrom >= listContent + 4) break;
                // A numbered item that starts a list under a line of text, not at 1, goes on
                // with that text.
                const bool sameList = above && above->ordered && above->markFrom == mark->markFrom &&
                                      above->delimiter == mark->delimiter;
                if (mark->ordered && !mark->startsAtOne && above && !sameList) break;
                next = listItem(out, at);
                content = mark->markTo + 1;
                above = mark;
            } else if (!startsBlock(line)) {
                next = paragraph(out, at);
            }
            if (next <= at) break;
            if (!content) above.reset();
            listContent = content;
            at = next;
        }
        return at;
    }

private:
    bool touched(std::size_t line) const {
        const auto& l = lines_[line];
        return selFrom_ <= l.from + utf16Length(l.text) && selTo_ >= l.from;
    }

    std::string_view text(std::size_t line) const { return line < lines_.size() ? lines_[line].text : std::string_view(); }

    struct Drawn {
        std::size_t lines = 0;
        bool whole = false;
    };
    // The inline text of the lines from `first`, each from its column in `starts`, drawn into
    // `out` with its line's classes and the markup before its text; the screen may stop at a
    // line of them, and the lines above that one are drawn.
    Drawn inlineLines(std::string& out, std::size_t first, const std::vector<std::size_t>& starts,
                      const std::vector<std::string>& lineClasses, const std::vector<std::string>& before,
                      std::string_view context) {
        std::string joined;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            if (i) joined += '\n';
            joined += text(first + i).substr(starts[i]);
        }
        const auto looks = readSpans(joined, wiki_);
        if (!looks) return {};
        std::size_t offset = 0;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const auto piece = text(first + i).substr(starts[i]);
            const bool marked = !before[i].empty() ||
                                std::any_of(looks->begin() + offset, looks->begin() + offset + piece.size(),
                                            [](std::uint16_t l) { return l & kHide; });
            // The lines the selection touches show their marks: the editor's to draw.
            if (first + i >= kLines || (marked && touched(first + i))) return {i, false};
            out += "<div class=\"cm-line" + lineClasses[i] + "\">" + before[i];
            appendRuns(out, piece, looks->data() + offset, context);
            if (piece.empty() && before[i].empty()) out += "<br>";
            out += "</div>";
            offset += piece.size() + 1;
        }
        return {starts.size(), true};
    }

    std::size_t heading(std::string& out, std::size_t at, int level) {
        const auto line = text(at);
        const auto rest = line.substr(static_cast<std::size_t>(level));
        // A closing run of marks is hidden by the editor apart from the text.
        if (rest.find_last_not_of(' ') != std::string_view::npos && rest[rest.find_last_not_of(' ')] == '#') return at;
        const std::string lineClass = " cm-live-h cm-live-h" + std::to_string(level);
        const auto shown = rest.starts_with(' ') ? rest.substr(1) : rest;
        if (touched(at)) {
            // Its marks show; only text without spans of its own is drawn so.
            const auto looks = readSpans(rest, wiki_);
            if (!looks || std::any_of(looks->begin(), looks->end(), [](std::uint16_t l) { return l & ~kSeen; })) return at;
            out += "<div class=\"cm-line" + lineClass + "\"><span class=\"tok-heading\"><span class=\"tok-mark\">" +
                   std::string(static_cast<std::size_t>(level), '#') + "</span>";
            appendEscaped(out, rest);
            out += "</span></div>";
            return at + 1;
        }
        if (shown.empty()) {
            out += "<div class=\"cm-line" + lineClass + "\">" + std::string(kHidden) + "<br></div>";
            return at + 1;
        }
        const std::size_t start = line.size() - shown.size();
        return inlineLines(out, at, {start}, {lineClass}, {std::string(kHidden)}, "tok-heading").whole ? at + 1 : at;
    }

    std::size_t rule(std::string& out, std::size_t at) {
        if (touched(at)) return at;
        out += "<div class=\"cm-line cm-live-hr\">" + std::string(kHidden) + "</div>";
        return at + 1;
    }

    // Fenced code as plain lines; a formula's or a diagram's fence is drawn by the editor.
    std::size_t fenced(std::string& out, std::size_t at) {
        const auto open = text(at);
        const auto fence = fenceOf(open);
        if (indentOf(open) != 0) return at;
        const auto info = open.substr(fence.size());
        if (!info.empty() && (info[0] == ' ' || (fence[0] == '`' && info.find('`') != std::string_view::npos)))
            return at;
        const auto language = info.substr(0, info.find(' '));
        if (g_ascii_strcasecmp(std::string(language).c_str(), "math") == 0 ||
            g_ascii_strcasecmp(std::string(language).c_str(), "mermaid") == 0)
            return at;
        std::size_t close = at + 1;
        while (close < lines_.size()) {
            const auto l = text(close);
            const auto run = fenceOf(l);
            if (!run.empty() && run[0] == fence[0] && run.size() >= fence.size() && blank(l.substr(indentOf(l) + run.size())))
                break;
            ++close;
        }
        // A fence left open runs to the end of the note, which may be below what was read.
        if (close == lines_.size() && close >= kLines) return at;
        const bool closed = close < lines_.size();
        for (std::size_t i = at; i <= close && i < lines_.size(); ++i) {
            const bool fenceLine = i == at || (closed && i == close);
            // Its fences show their marks on the lines the selection touches.
            if (i >= kLines || (fenceLine && touched(i))) return i;
            const auto l = text(i);
            if (!fenceLine && l.size() > kLineBytes) return i;
            if (fenceLine) {
                out += "<div class=\"cm-line cm-live-codeblock cm-live-fence\">" + std::string(kHidden);
                if (i == at && !info.empty()) {
                    out += "<span class=\"cm-live-codeinfo\"><span class=\"tok-mark\">";
                    appendEscaped(out, info);
                    out += "</span></span>";
                }
            } else if (l.empty()) {
                out += "<div class=\"cm-line cm-live-codeblock\"><br>";
            } else {
                if (l.find_first_of("\t\r") != std::string_view::npos) return i;
                out += "<div class=\"cm-line cm-live-codeblock\"><span class=\"tok-code\">";
                appendEscaped(out, l);
                out += "</span>";
            }
            out += "</div>";
        }
        return close + 1;
    }

    // A quote's lines, each with its mark and one blank hidden; a quote the next line continues
    // without a mark, or one that holds other blocks, is the editor's.
    std::size_t quote(std::string& out, std::size_t at) {
        std::size_t end = at;
        std::vector<std::size_t> starts;
        while (end < lines_.size() && !text(end).empty() && text(end)[0] == '>') {
            const auto l = text(end);
            const std::size_t start = l.size() > 1 && l[1] == ' ' ? 2 : 1;
            if (startsBlock(l.substr(start)) && !blank(l.substr(start))) return at;
            starts.push_back(start);
            ++end;
        }
        if (starts.empty() || (end < lines_.size() && !blank(text(end)))) return at;
        // A blank quote line ends its paragraph; both sides are read as one all the same.
        for (std::size_t i = 0; i < starts.size(); ++i)
            if (blank(text(at + i).substr(starts[i]))) return at;
        const auto drawn = inlineLines(out, at, starts, std::vector<std::string>(starts.size(), " cm-live-quote"),
                                       std::vector<std::string>(starts.size(), std::string(kHidden)), "tok-quote");
        return at + drawn.lines;
    }

    // One list item and the lines that continue its text.
    std::size_t listItem(std::string& out, std::size_t at) {
        const auto line = text(at);
        const auto mark = *listMark(line);
        std::string before;
        std::size_t start = mark.markTo;
        if (mark.markFrom > 0) before += "<span class=\"tok-list\">" + std::string(mark.markFrom, ' ') + "</span>";
        if (mark.taskAt != std::string_view::npos && !mark.ordered) {
            before += kHidden;
        } else if (mark.ordered) {
            before += "<span class=\"cm-live-ordered\"><span class=\"tok-list tok-mark\">";
            appendEscaped(before, line.substr(mark.markFrom, mark.markTo - mark.markFrom));
            before += "</span></span>";
        } else {
            before += std::string(kBuffer) + "<span class=\"cm-live-bullet\" contenteditable=\"false\">\xE2\x80\xA2</span>" +
                      std::string(kBuffer);
        }
        if (mark.taskAt != std::string_view::npos) {
            if (mark.ordered) {
                before += "<span class=\"tok-list\">" + std::string(mark.taskAt - mark.markTo, ' ') + "</span>";
            }
            before += std::string(kBuffer) + "<input type=\"checkbox\" class=\"cm-live-task\" tabindex=\"-1\"" +
                      (mark.checked ? " checked" : "") + " contenteditable=\"false\">" + std::string(kBuffer);
            start = mark.taskAt + 3;
        }
        std::vector<std::size_t> starts{start};
        std::size_t end = at + 1;
        while (end < lines_.size() && !startsBlock(text(end))) {
            starts.push_back(0);
            ++end;
        }
        // Text indented under the item goes on after a blank line, in the item.
        if (end < lines_.size() && !blank(text(end)) && indentOf(text(end)) > 3 && !listMark(text(end))) return at;
        if (end + 1 < lines_.size() && blank(text(end)) && indentOf(text(end + 1)) > mark.markFrom &&
            !listMark(text(end + 1)) && !blank(text(end + 1)))
            return at;
        // A list item's first line may begin with what would start a block elsewhere.
        if (startsBlock(line.substr(start)) && !blank(line.substr(start))) return at;
        std::vector<std::string> befores(starts.size());
        befores[0] = std::move(before);
        const auto drawn = inlineLines(out, at, starts, std::vector<std::string>(starts.size()), befores, "tok-list");
        return at + drawn.lines;
    }

    // A paragraph: its lines up to a blank line or a line that starts another block; a line of
    // "=" or "-" below would make it a heading.
    std::size_t paragraph(std::string& out, std::size_t at) {
        std::size_t end = at + 1;
        while (end < lines_.size() && !startsBlock(text(end))) ++end;
        if (end < lines_.size() && !blank(text(end))) {
            const auto next = text(end);
            const auto mark = listMark(next);
            const bool interrupts = headingLevel(next.substr(indentOf(next))) || next[indentOf(next)] == '>' ||
                                    (!fenceOf(next).empty()) || (ruleLine(next) && !underlineLine(next)) ||
                                    (mark && (!mark->ordered || mark->startsAtOne));
            if (!interrupts) return at;
        }
        std::vector<std::string> classes(end - at);
        // The page indents a paragraph's first line after a blank one when the look asks it.
        if (at > 0 && blank(text(at - 1))) classes[0] = " tovra-first-para";
        const auto drawn = inlineLines(out, at, std::vector<std::size_t>(end - at, 0), classes,
                                       std::vector<std::string>(end - at), {});
        return at + drawn.lines;
    }

    std::vector<Line> lines_;
    std::size_t selFrom_;
    std::size_t selTo_;
    const WikiNoteLookup* wiki_;
};

// Whether source mode shows `line` (without its heading marks) as plain text: no character that
// may begin emphasis, code, links, HTML, math, marks of the page's own, and no start of a list,
// quote, code block, rule or front matter.
bool plain(std::string_view line, bool heading) {
    if (line.size() > kLineBytes) return false;
    if (!heading) {
        const auto text = line.find_first_not_of(' ');
        if (text == std::string_view::npos) return true;
        if (text >= 4) return false;
        if (std::string_view("-+>").find(line[text]) != std::string_view::npos) return false;
        auto digits = text;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        if (digits > text && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) return false;
    }
    for (const char c : line)
        if (std::string_view("*_`[]!<>|$~=^\\&#{}@\t\r").find(c) != std::string_view::npos) return false;
    if (line.find("://") != std::string_view::npos) return false;
    for (auto at = line.find_first_of("wW"); at != std::string_view::npos; at = line.find_first_of("wW", at + 1))
        if (line.size() - at >= 4 && g_ascii_strncasecmp(line.data() + at, "www.", 4) == 0) return false;
    return true;
}

// Source mode highlights marks in place: plain lines and ATX headings are drawn, the screen
// stops at the first line of anything else.
void drawSource(std::string& out, const std::vector<Line>& lines) {
    for (std::size_t n = 0; n < std::min(lines.size(), kLines); ++n) {
        const auto line = lines[n].text;
        const int level = headingLevel(line);
        const std::string_view rest = line.substr(static_cast<std::size_t>(level));
        if (!plain(rest, level > 0) || (n == 0 && line.starts_with("---"))) return;
        out += "<div class=\"cm-line\">";
        if (line.empty()) {
            out += "<br>";
        } else if (level) {
            out += "<span class=\"tok-heading\"><span class=\"tok-mark\">" +
                   std::string(static_cast<std::size_t>(level), '#') + "</span>";
            appendEscaped(out, rest);
            out += "</span>";
        } else {
            appendEscaped(out, line);
        }
        out += "</div>";
    }
}

}  // namespace

std::string firstScreenHtml(const nlohmann::json& payload, const WikiNoteLookup& exists) {
    const auto text = payload.find("text");
    if (text == payload.end() || !text->is_string()) return {};
    // A note opened scrolled away from its top shows other lines than these.
    if (const auto scroll = payload.find("scrollTop");
        scroll != payload.end() && scroll->is_number() && scroll->get<double>() > 0)
        return {};
    const auto found = payload.find("settings");
    const auto settings = found != payload.end() && found->is_object() ? *found : nlohmann::json::object();
    if (flag(settings, "editor", "focusMode") || flag(settings, "editor", "typewriterMode") ||
        flag(settings, "editor", "partsOfSpeech"))
        return {};
    const auto mode = payload.find("mode");
    const bool live = mode == payload.end() || !mode->is_string() || mode->get_ref<const std::string&>() != "source";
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
    std::vector<Line> lines;
    std::size_t units = 0;
    for (std::size_t at = 0; at <= all.size() && lines.size() < kLines + kLookahead;) {
        const std::size_t end = std::min(all.find('\n', at), all.size());
        lines.push_back({all.substr(at, end - at), units});
        units += utf16Length(lines.back().text) + 1;
        at = end + 1;
    }

    std::string body;
    if (live) {
        LiveScreen(std::move(lines), selFrom, selTo, flag(settings, "markdown", "obsidian", true) ? &exists : nullptr).draw(body);
    } else {
        drawSource(body, lines);
    }
    if (body.empty()) return {};
    std::string out = live ? "<div class=\"cm-editor tovra-live tovra-first\">"
                           : "<div class=\"cm-editor tovra-source tovra-first\">";
    out += "<div class=\"cm-scroller\"><div class=\"cm-content\">";
    out += body;
    out += "</div></div></div>";
    return out;
}

}  // namespace tovra

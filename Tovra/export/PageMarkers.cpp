// PageMarkers.cpp
#include "export/PageMarkers.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "export/PopplerLibrary.hpp"
#include "platform/CHandle.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace tovra::PageMarkers {

// Token i is "qz<i>a" at the top left of its box and "qz<i>b" with its bottom right at the box's
// bottom right, each 1 px inside: a token touching a page's edge is also drawn, clipped, at the
// bottom of the page before, and would be read there. The tokens hang from the boxes themselves, so that they follow the print layout,
// which is not the screen's. 2 px white text keeps its exact place in the PDF's text layer, where
// hidden or transparent text would be left out. A link gets a box per word, which the reading
// joins into one per line.
const char* const kPlaceScript = R"JS((() => {
  for (const old of document.querySelectorAll('.tovra-token')) old.remove();
  const table = [];
  const style = 'position:absolute;margin:0;padding:0;border:0;font:2px/2px monospace;color:#fff;background:none;'
    + 'white-space:nowrap;letter-spacing:0;word-spacing:0;text-indent:0;text-decoration:none;visibility:visible;';
  const token = (text, corner) => {
    const span = document.createElement('span');
    span.className = 'tovra-token';
    span.setAttribute('aria-hidden', 'true');
    span.textContent = text;
    span.style.cssText = style + corner;
    return span;
  };
  const put = (kind, value, box) => {
    const i = table.length;
    table.push([kind, value]);
    if (getComputedStyle(box).position === 'static') box.style.position = 'relative';
    box.append(token(`qz${i}a`, 'left:0;top:1px;'), token(`qz${i}b`, 'right:0;bottom:1px;'));
  };
  const words = (link) => {
    if (!link.querySelector('.tovra-word')) {
      const walker = document.createTreeWalker(link, NodeFilter.SHOW_TEXT);
      const texts = [];
      while (walker.nextNode()) texts.push(walker.currentNode);
      for (const text of texts) {
        const parts = text.data.split(/(\s+)/);
        const pieces = parts.map((part) => {
          if (!part || /^\s+$/.test(part)) return document.createTextNode(part);
          const word = document.createElement('span');
          word.className = 'tovra-word';
          word.textContent = part;
          return word;
        });
        text.replaceWith(...pieces);
      }
    }
    const found = [...link.querySelectorAll('.tovra-word')];
    return found.length ? found : [link];
  };
  for (const a of document.querySelectorAll('a[href]')) {
    const href = a.getAttribute('href');
    if (href.startsWith('tovra-')) put('marker', href, a);
    else for (const word of words(a)) put('link', href, word);
  }
  for (const target of document.querySelectorAll('body [id]')) {
    let box = target.querySelector(':scope > .tovra-target');
    if (!box) {
      box = document.createElement('span');
      box.className = 'tovra-target';
      target.prepend(box);
    }
    put('target', target.id, box);
  }
  return table;
})())JS";

// The tokens stay in the document, merely invisible, until the next run of kPlaceScript removes
// them. The closing `true` gives the script a plain value as its result.
const char* const kHideScript =
    "for (const token of document.querySelectorAll('.tovra-token')) token.style.visibility = 'hidden'; true";

// A split moves a row and all rows after it into a copy of the table, under a copy of its head,
// and starts that copy on a new page. Higher row numbers go first, so with rows 4 and 9 of one
// table, 9 onwards leaves first, then 4 to 8 go between the two. A row that is first in its
// section needs no cut: the break goes before the table, or before a heading directly above it so
// that the two stay together. Numbers whose marker link is not in the page are skipped.
const char* const kRepairScript = R"JS(((alone, splits) => {
  const headingOf = (n) => document.querySelector(`a[href="tovra-heading:${n}"]`)?.closest('h1,h2,h3,h4,h5,h6');
  for (const n of alone) {
    const heading = headingOf(n);
    if (heading) heading.style.breakBefore = 'page';
  }
  for (const [t, r] of [...splits].sort((a, b) => b[1] - a[1])) {
    const tr = document.querySelector(`a[href="tovra-row:${t}:${r}"]`)?.closest('tr');
    const table = tr?.closest('table');
    if (!table) continue;
    if (!tr.previousElementSibling) {
      const before = table.previousElementSibling;
      (before && before.matches('h1,h2,h3,h4,h5,h6') ? before : table).style.breakBefore = 'page';
      continue;
    }
    const rest = table.cloneNode(false);
    const body = document.createElement('tbody');
    if (table.tHead) rest.append(table.tHead.cloneNode(true));
    for (let row = tr, next; row; row = next) {
      next = row.nextElementSibling;
      body.append(row);
    }
    rest.append(body);
    table.style.breakInside = 'auto';
    rest.style.breakInside = 'auto';
    rest.style.breakBefore = 'page';
    table.after(rest);
  }
}))JS";

namespace {

// The tokens' 1 px inset, in points: pages print at 0.8 points a pixel.
constexpr double kInset = 0.8;

using Document = CHandle<PopplerDocument, g_object_unref>;
using Page = CHandle<PopplerPage, g_object_unref>;

// Splits at colons and drops empty pieces: "tovra-row:2:5" gives three, "tovra-page:" just one.
// The `<=` lets a start right after a final colon through, where substr still gives an empty
// string.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto colon = text.find(':', start);
        const auto piece = text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!piece.empty()) out.push_back(piece);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return out;
}

// Writes a JavaScript array literal for the repair call: 2 and 5 become "[2, 5]", no values "[]".
std::string list(const std::vector<int>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
    return out + "]";
}

}  // namespace

// Finds the tokens in each page's text and takes their places from the character boxes that go
// with it. A file that cannot be opened gives an empty result, without page heights.
Printed read(const fs::path& pdf, const json& table) {
    Printed printed;
    GError* error = nullptr;
    // g_filename_to_uri refuses relative paths, so the path is made absolute first. A failed
    // conversion leaves `uri` empty and ends in the same empty result as an unreadable file.
    CHandle<char, g_free> uri(g_filename_to_uri(fs::absolute(pdf).c_str(), nullptr, nullptr));
    Document document(uri ? poppler().document_new_from_file(uri.get(), nullptr, &error) : nullptr);
    // The null document already tells of the failure; the error is just freed.
    g_clear_error(&error);
    if (!document) return printed;
    // With a table that is empty or no array, the loop below still collects the page heights.
    const auto count = static_cast<std::size_t>(table.is_array() ? table.size() : 0);
    const std::regex token("qz([0-9]+)([ab])");
    struct Found {
        std::size_t index;
        PageMarker marker;
    };
    for (int i = 0; i < poppler().document_get_n_pages(document.get()); ++i) {
        Page page(poppler().document_get_page(document.get(), i));
        double width = 0, height = 0;
        if (page) poppler().page_get_size(page.get(), &width, &height);
        // Pushed before any `continue`, so that pageHeights[i] belongs to page i even when the
        // page does not load; its height is then 0.
        printed.pageHeights.push_back(height);
        if (!page || !count) continue;
        CHandle<char, g_free> text(poppler().page_get_text(page.get()));
        PopplerRectangle* boxes = nullptr;
        guint boxCount = 0;
        if (!text || !poppler().page_get_text_layout(page.get(), &boxes, &boxCount)) continue;
        // The layout has one box per character of the text.
        const std::string utf8 = text.get();
        // Maps byte offsets to character numbers, since the regex counts bytes and the layout
        // counts characters. In "é qz0a" the q is at byte 3 but is character 2, as é takes two
        // bytes; bytes of the form 10xxxxxx continue a character and add nothing.
        std::vector<std::size_t> charAt(utf8.size() + 1, 0);
        std::size_t chars = 0;
        for (std::size_t b = 0; b < utf8.size(); ++b) {
            charAt[b] = chars;
            if ((static_cast<unsigned char>(utf8[b]) & 0xC0) != 0x80) ++chars;
        }
        // Both maps live for one page, so a box is closed by an end token on its own page. An end
        // token on a later page finds no start there and is ignored. The ordered keys bring the
        // entries back into table order, whatever order the page's text has.
        std::map<std::size_t, Found> found;
        std::map<std::size_t, PopplerRectangle> ends;
        for (std::sregex_iterator it(utf8.begin(), utf8.end(), token), last; it != last; ++it) {
            const auto index = integer((*it)[1].str());
            // The document's own text can look like a token, so numbers outside the table are
            // passed over, as are those too large for `integer`.
            if (!index || *index < 0 || static_cast<std::size_t>(*index) >= count) continue;
            const auto first = charAt[static_cast<std::size_t>(it->position(0))];
            const auto final = charAt[static_cast<std::size_t>(it->position(0) + it->length(0) - 1)] ;
            // `first` is never greater than `final`, so this one check covers both reads of
            // `boxes`.
            if (final >= boxCount) continue;
            const auto n = static_cast<std::size_t>(*index);
            if ((*it)[2] == "a") {
                // The first start token on the page wins; the end tokens below keep the same rule.
                if (found.count(n)) continue;
                const auto& entry = table[n];
                PageMarker marker;
                marker.kind = entry.is_array() && entry.size() > 0 && entry[0].is_string() ? entry[0].get<std::string>() : "";
                marker.value = entry.is_array() && entry.size() > 1 && entry[1].is_string() ? entry[1].get<std::string>() : "";
                marker.page = i;
                marker.left = boxes[first].x1;
                // The layout measures y downwards from the page's top and markers measure it
                // upwards, hence the subtraction. The inset then takes the token's corner back to
                // the box's edge: on a page 842 high, a token at 100.8 gives a top of 742.
                marker.top = height - boxes[first].y1 + kInset;
                found[n] = {n, marker};
            } else if (!ends.count(n)) {
                ends[n] = boxes[final];
            }
        }
        g_free(boxes);
        for (auto& [n, entry] : found) {
            auto& marker = entry.marker;
            if (const auto end = ends.find(n); end != ends.end()) {
                marker.right = end->second.x2;
                marker.bottom = height - end->second.y2 - kInset;
            } else {
                // Without an end token on this page the box shrinks to a point at its start, which
                // still tells page and height.
                marker.right = marker.left;
                marker.bottom = marker.top;
            }
            // The words of one link on one line make one box.
            auto& list = printed.markers;
            // A word joins the box before it if kind, address and page agree, top and bottom
            // differ by less than 1.5 points and it does not start further left. Words at 72–100
            // and 104–130 become one box 72–130. A link that wraps gets a new box on its next
            // line, as the heights differ there.
            if (marker.kind == "link" && !list.empty() && list.back().kind == "link" && list.back().value == marker.value &&
                list.back().page == marker.page && std::abs(list.back().top - marker.top) < 1.5 &&
                std::abs(list.back().bottom - marker.bottom) < 1.5 && marker.left >= list.back().left) {
                list.back().right = std::max(list.back().right, marker.right);
                continue;
            }
            list.push_back(std::move(marker));
        }
    }
    return printed;
}

// Walks the rows in order and keeps in `used` how much of the current page is filled, in points,
// out of `room`. A row that would not fit, or that the print shows cut, gets a break before it.
// Rows lacking their start or end marker are left out.
std::vector<int> rowsStartingPages(int table, const std::map<int, Row>& rows, double pageTop, double room,
                                   std::set<std::vector<int>>& splitRows) {
    std::map<int, Row> seen;
    for (const auto& [r, row] : rows)
        if (row.page >= 0 && row.endPage >= 0) seen.emplace(r, row);
    std::vector<int> result;
    if (seen.empty()) return result;
    // A row reaches down to the next row's top if that lies on the page where this one ends,
    // otherwise to its own end marker. Each page boundary crossed adds one `room`: with a room of
    // 780, a top of 100 and an end of 700 on the next page, the height is 780 + (100 − 700) = 180.
    const auto height = [&](int r) {
        const auto& row = seen.at(r);
        const auto next = seen.find(r + 1);
        const double e = next != seen.end() && next->second.page == row.endPage ? next->second.top : row.end;
        return room * (row.endPage - row.page) + (row.top - e);
    };
    // Row −1 is the table's head. It is repeated above the rows after a split, so its height, with
    // 3 points to spare, counts on those pages too.
    const double header = seen.count(-1) ? height(-1) + 3 : 0;
    const int first = seen.begin()->first;
    double used = 0;
    bool carried = false;
    for (const auto& [r, row] : seen) {
        const double h = height(r);
        // For the first row, and for rows split in an earlier pass, the printed position is used
        // instead of the running sum. This also keeps an earlier split from being asked for again.
        if (r == first || splitRows.count({table, r})) {
            carried = false;
            used = (pageTop - row.top) + h;
        } else if (used + h <= room - 3 && (carried || row.page >= row.endPage)) {
            used += h;
        } else if (used <= header + 1) {
            used += h;
        } else {
            result.push_back(r);
            splitRows.insert({table, r});
            // A break before row 0 can move the whole table, which makes the other measured
            // positions useless, so the remaining rows wait for another print.
            if (r == 0) return result;
            carried = true;
            used = header + h;
        }
        // What runs over a page goes on at the top of the next. With a room of 780, 711 points
        // above a row of 180 make 891, which leaves 111 on the new page.
        if (used > room + 1) used = std::fmod(used, room);
    }
    return result;
}

// Collects the markers by heading number and by table and row, then decides on breaks. `splitRows`
// must be kept by the caller from pass to pass, as it tells rows already split from new ones.
std::optional<std::string> fixes(const Printed& printed, double topMargin, std::set<std::vector<int>>& splitRows) {
    std::map<long long, int> headings, next;
    std::map<int, std::map<int, Row>> rows;
    for (const auto& marker : printed.markers) {
        if (marker.kind != "marker") continue;
        const auto parts = pieces(marker.value);
        if (parts.size() < 2) continue;
        const auto n = integer(parts[1]);
        if (!n) continue;
        const auto& kind = parts[0];
        if (kind == "tovra-heading") {
            headings.emplace(*n, marker.page);
        } else if (kind == "tovra-next") {
            next.emplace(*n, marker.page);
        } else if (kind == "tovra-row" || kind == "tovra-rowend") {
            const auto r = parts.size() == 3 ? integer(parts[2]) : std::nullopt;
            if (!r) continue;
            // Creates the row on first sight with both pages at −1. The tests below then let the
            // first marker of each sort win, so a marker printed again on a later page changes
            // nothing.
            auto& row = rows[static_cast<int>(*n)][static_cast<int>(*r)];
            if (kind == "tovra-row" && row.page < 0) {
                row.page = marker.page;
                row.top = marker.top;
            } else if (kind == "tovra-rowend" && row.endPage < 0) {
                row.endPage = marker.page;
                row.end = marker.bottom;
            }
        }
    }
    std::vector<int> alone;
    // A heading is alone when what follows it starts on a later page, for example heading on page
    // 2 and next on page 3. Headings without a "tovra-next" marker of the same number are left as
    // they are.
    for (const auto& [n, page] : headings)
        if (const auto after = next.find(n); after != next.end() && page < after->second) alone.push_back(static_cast<int>(n));
    // The first page's height stands for all pages. At 842 points with a margin of 31, pageTop is
    // 811 and room 780.
    const double pageHeight = printed.pageHeights.empty() ? 0 : printed.pageHeights.front();
    const double pageTop = pageHeight - topMargin;
    const double room = pageHeight - 2 * topMargin;
    std::vector<std::vector<int>> splits;
    for (const auto& [t, tableRows] : rows)
        for (const int r : rowsStartingPages(t, tableRows, pageTop, room, splitRows)) splits.push_back({t, r});
    if (alone.empty() && splits.empty()) return std::nullopt;
    std::string splitList = "[";
    for (std::size_t i = 0; i < splits.size(); ++i) splitList += (i ? ", " : "") + list(splits[i]);
    splitList += "]";
    // kRepairScript is a function in parentheses, so the text added here calls it, for instance
    // with ([2], [[0, 4]]) for heading 2 and row 4 of table 0.
    return std::string(kRepairScript) + "(" + list(alone) + ", " + splitList + ")";
}

// Reports the size and place of the page probe and the place of each named check marker. For both,
// the first one found counts.
std::optional<std::string> geometry(const Printed& printed, double scale) {
    std::optional<json> mark;
    json at = json::object();
    for (const auto& marker : printed.markers) {
        if (marker.kind != "marker") continue;
        const auto& s = marker.value;
        if (s == "tovra-page:") {
            if (mark) continue;
            const auto page = static_cast<std::size_t>(marker.page);
            const double ph = page < printed.pageHeights.size() ? printed.pageHeights[page] : 0;
            // `top` is the distance down from the page's upper edge, 31 for a marker at 811 on a
            // page of 842, while the `y` of the check entries below keeps counting upwards from
            // the bottom. Pages count from 1 in those entries.
            mark = json{{"width", marker.right - marker.left},
                        {"height", marker.top - marker.bottom},
                        {"top", ph - marker.top},
                        {"pageHeight", ph}};
        } else if (s.rfind("tovra-check:", 0) == 0) {
            const auto name = s.substr(std::string_view("tovra-check:").size());
            if (!at.contains(name)) at[name] = {{"page", marker.page + 1}, {"y", marker.top}};
        }
    }
    if (!mark) return std::nullopt;
    // Bytes that are not valid UTF-8 are replaced; with its default setting dump would throw on
    // them.
    return json{{"mark", *mark}, {"at", at}, {"scale", scale}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace tovra::PageMarkers

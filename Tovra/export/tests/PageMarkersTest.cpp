// PageMarkersTest.cpp - tokens read back from a PDF of known geometry drawn with cairo, and the
// repair decisions over marker tables: lone headings, table splits and the geometry report.
#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export/PageMarkers.hpp"
#include "testing/TempDir.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace tovra;
using PageMarkers::Row;

namespace {

// In points. cairo measures y down from the top and the markers measure it up from the bottom, so
// a token drawn at y is expected at kPageHeight - y.
constexpr double kPageHeight = 800;

// Two tokens bound a marker's box: the one ending in "a" hangs from the top left corner, and the
// one ending in "b" sits in the bottom right corner, with `end` set.
struct Token {
    int page;
    double x, y;  // cairo's space, y down: the text's top left
    std::string text;
    bool end = false;  // placed with its bottom right at (x, y)
};

// 2 px tokens, as the page places them, among ordinary text.
void drawTokens(const fs::path& file, int pages, const std::vector<Token>& tokens) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 600, kPageHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (int page = 0; page < pages; ++page) {
        cairo_set_font_size(cr, 12);
        cairo_move_to(cr, 50, 300);
        // Contains "qz" without a number after it, which the reader must not take for a token.
        cairo_show_text(cr, "Some heading text qz and more");
        // 2 CSS pixels are 1.5 points, at 96 pixels and 72 points to the inch.
        cairo_set_font_size(cr, 1.5);
        for (const auto& token : tokens) {
            if (token.page != page) continue;
            cairo_text_extents_t extents;
            // Measured at the token's own size: an end token has its right edge given, so its
            // drawing position is that edge less the text's advance.
            cairo_text_extents(cr, token.text.c_str(), &extents);
            cairo_font_extents_t font;
            cairo_font_extents(cr, &font);
            // 1 px inside the box, as the page hangs them.
            const double x = token.end ? token.x - extents.x_advance : token.x;
            // cairo draws from the baseline. A start token's top is 0.8 below y, so its baseline
            // is another ascent down; an end token's bottom is 0.8 above y, so its baseline is a
            // descent above that. The 0.8 is the hanging distance, roughly 1 px in points.
            const double baseline = token.end ? token.y - 0.8 - font.descent : token.y + 0.8 + font.ascent;
            cairo_move_to(cr, x, baseline);
            cairo_show_text(cr, token.text.c_str());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Completes the PDF on disk, so it can be read as soon as this function returns.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// Left and right are fixed at 72 and 200 because most decisions here depend on the page and the
// heights; the geometry report uses them for its width.
PageMarker marker(std::string value, int page, double top, double bottom = 0) {
    return {"marker", std::move(value), page, 72, top, 200, bottom};
}

}  // namespace

TEST(PageMarkersTest, TokensReadBackInPageAndDocumentOrderWithinAPoint) {
    test::TempDir dir;
    const auto pdf = dir.path() / "tokens.pdf";
    // Entry 2's tokens on page 0 come before entry 0's in the stream; entry 3 has no start
    // token; entry 1 is on the second page.
    drawTokens(pdf, 2,
               {{0, 300, 500, "qz2a"}, {0, 380, 520, "qz2b", true}, {0, 72, 100, "qz0a"}, {0, 400, 130, "qz0b", true},
                {1, 90, 60, "qz1a"}, {1, 150, 75, "qz1b", true}, {1, 10, 10, "qz3b", true}, {1, 20, 20, "qz9a"}});
    // The number in a token is an index into this table, so "qz2a" and "qz2b" bound the third
    // entry, "intro". The drawn "qz9a" points past its four entries.
    const auto table = json::parse(R"([["marker", "tovra-heading:0"], ["link", "https://example.org"],
                                       ["target", "intro"], ["marker", "tovra-page:"]])");
    const auto printed = PageMarkers::read(pdf, table);
    ASSERT_EQ(printed.pageHeights, (std::vector<double>{kPageHeight, kPageHeight}));
    // Three of four entries: the last has an end token but no start and is left out, as is the
    // index outside the table.
    ASSERT_EQ(printed.markers.size(), 3u);
    const struct {
        std::string kind, value;
        int page;
        // Pages count from 0 and y grows upwards, so top is larger than bottom: the heading drawn
        // from y 100 to 130 is expected at 700 and 670. Entry 0 comes before entry 2 although it
        // was drawn later.
        double left, top, right, bottom;
    } expected[] = {{"marker", "tovra-heading:0", 0, 72, kPageHeight - 100, 400, kPageHeight - 130},
                    {"target", "intro", 0, 300, kPageHeight - 500, 380, kPageHeight - 520},
                    {"link", "https://example.org", 1, 90, kPageHeight - 60, 150, kPageHeight - 75}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& m = printed.markers[i];
        SCOPED_TRACE(expected[i].value);
        EXPECT_EQ(m.kind, expected[i].kind);
        EXPECT_EQ(m.value, expected[i].value);
        EXPECT_EQ(m.page, expected[i].page);
        EXPECT_NEAR(m.left, expected[i].left, 1);
        EXPECT_NEAR(m.top, expected[i].top, 1);
        EXPECT_NEAR(m.right, expected[i].right, 1);
        EXPECT_NEAR(m.bottom, expected[i].bottom, 1);
    }
}

TEST(PageMarkersTest, LoneHeadingsAndMalformedMarkers) {
    // Page height 800 with 72 pt margins.
    const struct {
        const char* name;
        std::vector<PageMarker> markers;
        std::optional<std::string> alone;  // the script's arguments, none: no script
    } cases[] = {
        {"no markers", {}, std::nullopt},
        {"next on the same page", {marker("tovra-heading:1", 0, 100), marker("tovra-next:1", 0, 80)}, std::nullopt},
        {"no next marker", {marker("tovra-heading:1", 2, 100)}, std::nullopt},
        {"alone, sorted, first duplicate wins",
         {marker("tovra-heading:7", 0, 90), marker("tovra-heading:-2", 1, 90), marker("tovra-next:7", 1, 700),
          marker("tovra-next:-2", 2, 700), marker("tovra-heading:7", 1, 600), marker("tovra-next:7", 0, 50)},
         "([-2, 7], [])"},
        {"malformed pieces are skipped",
         {marker("tovra-heading", 0, 90), marker("tovra-heading:x", 0, 90), marker("tovra-next:x", 1, 90),
          marker("tovra-row:3", 0, 90), marker("tovra-row:3:x", 0, 90), marker("tovra-rowend:3:x", 1, 10)},
         std::nullopt},
        {"a plus sign is read", {marker("tovra-heading:+2", 0, 90), marker("tovra-next:+2", 1, 700)}, "([2], [])"},
        {"a sign needs a digit after it",
         {marker("tovra-heading:+-2", 0, 90), marker("tovra-next:+-2", 1, 700), marker("tovra-heading:-", 0, 90),
          marker("tovra-next:-", 1, 700)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set for each case, since fixes() takes it by reference to remember table splits
        // from one pass to the next.
        std::set<std::vector<int>> split;
        const auto script = PageMarkers::fixes({c.markers, {800}}, 72, split);
        if (!c.alone) {
            EXPECT_FALSE(script);
            continue;
        }
        ASSERT_TRUE(script);
        // Compares just the end of the script: the call's arguments, with the headings in the
        // first list and the table splits, none here, in the second.
        EXPECT_EQ(script->substr(script->size() - c.alone->size()), *c.alone);
    }
}

TEST(PageMarkersTest, RowsStartingPages) {
    // A page of 800 with 72 pt margins: the printable area's top at 728, room 656.
    constexpr double pageTop = 728, room = 656;
    const auto rows = [](std::vector<std::pair<int, Row>> list) { return std::map<int, Row>(list.begin(), list.end()); };
    // A row is start page, top, end page, bottom; key -1 is the header row and page -1 a missing
    // marker. In the case that fits by the total, row 1 has 100 - 72 = 28 points on page 0 and 728
    // - 700 = 28 on page 1. With row 0 it is far below the room of 656, yet it was cut in the PDF
    // and so moves.
    const struct {
        const char* name;
        std::map<int, Row> rows;
        // Pairs of table and row that earlier passes have split. With {5, 1} the total starts
        // again at row 1: its 28 points and row 2's 400 make 428 and fit, while row 0's 600 on top
        // of them would not.
        std::set<std::vector<int>> splitBefore;
        std::vector<int> expected;
    } cases[] = {
        {"no header row: never before its first row, a cut row moves",
         rows({{0, {0, 200, 0, 150}}, {1, {0, 150, 0, 100}}, {2, {0, 100, 1, 700}}}), {}, {2}},
        {"row 0 with a header moves the whole table and ends the decisions",
         rows({{-1, {0, 120, 0, 100}}, {0, {0, 100, 1, 690}}, {1, {1, 690, 1, 600}}}), {}, {0}},
        {"a too-tall row right under the header gets no break",
         rows({{-1, {0, 728, 0, 705}}, {0, {0, 705, 1, 600}}}), {}, {}},
        {"after a break, a row taller than a page carries its remainder",
         rows({{-1, {0, 700, 0, 680}}, {0, {0, 680, 0, 200}}, {1, {0, 200, 2, 600}}, {2, {2, 600, 2, 580}}}), {}, {1}},
        {"fits by the total but crosses a boundary in the scratch PDF",
         rows({{0, {0, 700, 0, 650}}, {1, {0, 100, 1, 700}}}), {}, {1}},
        {"a row split in an earlier pass starts a fresh total",
         rows({{0, {0, 700, 0, 100}}, {1, {1, 728, 1, 700}}, {2, {1, 700, 1, 300}}}), {{5, 1}}, {}},
        {"a row taller than a page: the remainder carries on",
         rows({{0, {0, 728, 2, 628}}, {1, {2, 628, 2, 600}}}), {}, {}},
        {"rows missing a marker take no part",
         rows({{0, {0, 700, -1, 0}}, {1, {-1, 0, 0, 100}}}), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the call adds its new splits to the set it is given.
        auto split = c.splitBefore;
        EXPECT_EQ(PageMarkers::rowsStartingPages(5, c.rows, pageTop, room, split), c.expected);
        // Chosen rows must also be in the set under this table's number, 5, so that the next pass
        // counts from them.
        for (const int r : c.expected) EXPECT_TRUE(split.count({5, r}));
    }
}

TEST(PageMarkersTest, TheGeometryReport) {
    // Pages of different heights, so that a report using the wrong page's height shows.
    const std::vector<double> heights{800, 842};
    // No probe, no report, checkpoints or not.
    EXPECT_FALSE(PageMarkers::geometry({{marker("tovra-check:a", 0, 500)}, heights}, 1));
    // The probe is the marker whose value is exactly "tovra-page:". One with a name after the
    // colon and a link with the same value don't count, and the first match wins although it is on
    // the second page. A checkpoint's name is everything after the first colon, so "a:b" stays
    // whole, and its first marker wins.
    const std::vector<PageMarker> markers{
        marker("tovra-page:x", 0, 700, 100),      marker("tovra-check:a:b", 1, 500), marker("tovra-page:", 1, 770, 72),
        marker("tovra-page:", 0, 10, 5),          marker("tovra-check:a:b", 1, 300), marker("tovra-check:z", 0, 42),
        {"link", "tovra-page:", 0, 0, 1, 1, 0}};
    const auto report = PageMarkers::geometry({markers, heights}, 0.9);
    ASSERT_TRUE(report);
    // Worked out from the probe on the page of 842: width 200 - 72 = 128, height 770 - 72 = 698,
    // and top 842 - 770 = 72, measured from the page's top edge. Checkpoints keep their y from the
    // bottom, and their pages are numbered from 1.
    const auto expected = json::parse(R"({"mark": {"width": 128, "height": 698, "top": 72, "pageHeight": 842},
        "at": {"a:b": {"page": 2, "y": 500}, "z": {"page": 1, "y": 42}}, "scale": 0.9})");
    // Parsed before comparing, so neither the spacing nor the order of keys in the report matters.
    EXPECT_EQ(json::parse(*report), expected);
}

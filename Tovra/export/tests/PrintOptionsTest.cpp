// PrintOptionsTest.cpp - the print options as text: presets, the style rules they put into export
// HTML, the header and footer fields, and what a PDF export takes from the front matter.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "export/PageIssue.hpp"
#include "export/PdfFields.hpp"
#include "export/PrintOptions.hpp"

namespace tovra::test {
namespace {

using json = nlohmann::json;

// CSS lengths and points have to agree: a CSS millimetre is 72 / 25.4 points, so 18mm is 51.02 and
// 16mm is 45.35. One CSS value covers the four sides; with two, the first is top and bottom and
// the second left and right.
TEST(PrintOptions, PresetsInPoints) {
    struct Case {
        PrintMargins preset;
        double top, side;
        const char* css;
    };
    const Case cases[] = {
        {PrintMargins::narrow, 28.35, 28.35, "10mm"},
        {PrintMargins::normal, 51.02, 45.35, "18mm 16mm"},
        {PrintMargins::wide, 70.87, 62.36, "25mm 22mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(settingText(c.preset));
        const auto points = PrintOptions::marginPoints(c.preset);
        EXPECT_NEAR(points.top, c.top, 0.01);
        EXPECT_NEAR(points.side, c.side, 0.01);
        // The rule goes in directly before the closing tag, after whatever the head already holds,
        // so it wins over an earlier @page margin of the same weight.
        EXPECT_EQ(PrintOptions::apply("<head></head>", c.preset),
                  std::string("<head><style id=\"tovra-print-options\">@page { margin: ") + c.css + "; }</style>\n</head>");
    }
    // Only the first "</head>" gets the rule; without one nothing changes.
    EXPECT_EQ(PrintOptions::apply("a</head>b</head>", PrintMargins::narrow),
              "a<style id=\"tovra-print-options\">@page { margin: 10mm; }</style>\n</head>b</head>");
    // The tag is matched by case, so an upper-case head counts as no head.
    EXPECT_EQ(PrintOptions::apply("<HEAD></HEAD>", PrintMargins::narrow), "<HEAD></HEAD>");
}

TEST(PrintOptions, ScaledZoomsTheHtmlForTheScale) {
    // A4 with the normal preset: 595.28 − 2 × 45.35 = 504.57 points of text.
    const double a4 = 595.2756;
    // The side margin comes off twice, left and right. The expected widths below are built from
    // this value, not from rounded numbers.
    const double content = a4 - 2 * PrintOptions::marginPoints(PrintMargins::normal).side;
    const auto rule = [](const std::string& inner) {
        return "<head><style id=\"tovra-print-scale\">html { " + inner + " }</style>\n</head>";
    };
    struct Case {
        double scale;
        std::string want;
    };
    // Below a point between 0.5 and 0.9 the zoom is 1.6 times the scale (0.25 gives 0.4, 0.5 gives
    // 0.8) and a minimum width is added. At 0.25 that is 504.57 * 5 = 2522.8px, the same as
    // content / 0.8 / 0.25, which is how pageWidth counts. A scale of 1, zero or less leaves the
    // HTML as it was.
    const Case cases[] = {
        {0.25, rule("zoom: 0.4; min-width: " + PrintOptions::number(content * 1.25 / 0.25) + "px;")},
        {0.5, rule("zoom: 0.8; min-width: " + PrintOptions::number(content * 2.5) + "px;")},
        {0.9, rule("zoom: 0.9;")},
        {1.5, rule("zoom: 1.5;")},
        {1, "<head></head>"},
        {0, "<head></head>"},
        {-1, "<head></head>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(PrintOptions::scaled("<head></head>", c.scale, a4, PrintMargins::normal), c.want);
    }
    EXPECT_EQ(PrintOptions::scaled("<p>no head</p>", 0.5, a4, PrintMargins::normal), "<p>no head</p>");
    // A whole number keeps one decimal, so the widths in the cases above have one spelling.
    EXPECT_EQ(PrintOptions::number(700), "700.0");
    EXPECT_EQ(PrintOptions::number(0.8), "0.8");
    // The layout width the page is rendered at: the text's width at 0.8 points a pixel.
    EXPECT_NEAR(PrintOptions::pageWidth(a4, 1, PrintMargins::normal), content / 0.8, 1e-9);
    // At half scale twice the width is laid out: 504.57 / 0.8 = 630.7 pixels, divided by 0.5 is
    // 1261.4.
    EXPECT_NEAR(PrintOptions::pageWidth(a4, 0.5, PrintMargins::normal), content / 0.8 / 0.5, 1e-9);
    // A scale of 0 counts as 1, which also keeps it out of the division.
    EXPECT_NEAR(PrintOptions::pageWidth(a4, 0, PrintMargins::normal), content / 0.8, 1e-9);
}

TEST(PrintOptions, HeaderAndFooterTemplates) {
    // A front-matter header, even empty, wins over the setting; the footer falls back.
    const auto templates = PrintOptions::headerFooter({{"header", ""}}, "${title}", "${pageNo}");
    EXPECT_EQ(templates.header, "");
    EXPECT_EQ(templates.footer, "${pageNo}");
    // Only the lower-case key is a header here, while the placeholder names below are found
    // whatever the case of their ASCII letters.
    EXPECT_EQ(PrintOptions::headerFooter({{"Header", "x"}}, "set", "").header, "set") << "keys match exactly";

    // The value of note is itself a placeholder, to show that replaced text is not expanded a
    // second time.
    const std::map<std::string, std::string> values{{"title", "Trip"}, {"note", "${title}"}, {"größe", "L"}};
    struct Case {
        const char* text;
        const char* want;
    };
    // Spaces inside the braces are dropped, and a name without a value stays as written, as do the
    // page numbers, which this map does not hold. A line break inside the braces or a missing
    // brace makes it plain text. SS is not taken for ß, so the upper-case spelling finds nothing.
    const Case cases[] = {
        {"${ Title }", "Trip"},
        {"${TITLE} and ${title}", "Trip and Trip"},
        {"${PAGENO} of ${ totalPages }", "${PAGENO} of ${ totalPages }"},
        {"${missing} ${} $title {title}", "${missing} ${} $title {title}"},
        {"${note}", "${title}"},
        {"${GRÖSSE}", "${GRÖSSE}"},
        {"${Größe}", "L"},
        {"${ti\ntle} ${title", "${ti\ntle} ${title"},
        {"$${title}}", "$Trip}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PrintOptions::expand(c.text, values), c.want);
    }
}

TEST(PrintOptions, ExampleIsPageOneOfThree) {
    // Title, page and page count are fixed sample values; author and date come from the caller.
    // The unknown ${x} stays, as in expand.
    EXPECT_EQ(PrintOptions::example("${title} by ${author} on ${today}: ${PAGENO}/${totalPages} ${x}", "Ada",
                                    "2025-03-07"),
              "Trip Notes by Ada on 2025-03-07: 1/3 ${x}");
    EXPECT_EQ(PrintOptions::example("${filename}", "", ""), "Trip Notes");
}

TEST(PdfFields, NamesAndMetadataFromTheFrontMatter) {
    // The map is sorted by byte, upper case before lower, so "Tags" comes before "tags" and is the
    // first of the two.
    const std::map<std::string, std::string> frontMatter{
        {"Tags", "[\"x\", 'y']"}, {"tags", "other"}, {"today", "1999-01-01"}, {"description", "About it"},
        {"title", "FM title"},
    };
    // The title, file name and date passed in win over front matter keys of the same name: "FM
    // title" and 1999-01-01 must not come through.
    const auto names = PdfFields::names(frontMatter, "The Title", "Untitled Note", "2025-03-07");
    EXPECT_EQ(names.at("tags"), "[\"x\", 'y']") << "of keys differing in case, the first wins";
    EXPECT_EQ(names.at("today"), "2025-03-07") << "the clock's date, not the front matter's";
    EXPECT_EQ(names.at("filename"), "Untitled Note");
    EXPECT_EQ(names.at("title"), "The Title");
    // A missing author is present as an empty text, because expand leaves a name it cannot find
    // standing in the output.
    EXPECT_EQ(names.at("author"), "");
    EXPECT_EQ(names.at("description"), "About it");

    struct Case {
        const char* name;
        std::map<std::string, std::string> frontMatter;
        std::optional<std::string> subject;
        std::vector<std::string> keywords;
    };
    // A list loses its outer brackets, is split at commas, and its pieces lose spaces and quotes;
    // what is empty after that is dropped. In the last case four of the five pieces go and x
    // stays. Keys match exactly here, so "Tags" gives no keywords although names accepts it.
    const Case cases[] = {
        {"bracketed tags", {{"tags", "[ \"travel\", 'notes',  plain , ]"}}, std::nullopt, {"travel", "notes", "plain"}},
        {"capital Tags give none", {{"Tags", "[a, b]"}}, std::nullopt, {}},
        {"keywords before tags", {{"keywords", "k1,k2"}, {"tags", "t"}}, std::nullopt, {"k1", "k2"}},
        {"description as subject", {{"description", "D"}}, "D", {}},
        {"subject over description", {{"description", "D"}, {"subject", "S"}}, "S", {}},
        {"empty pieces dropped", {{"keywords", ",, '' ,\"\",x"}}, std::nullopt, {"x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto metadata = PdfFields::metadata(c.frontMatter, "T");
        EXPECT_EQ(metadata.subject, c.subject);
        EXPECT_EQ(metadata.keywords, c.keywords);
        EXPECT_EQ(metadata.title, "T");
        // An absent author is no value here, not the empty text that names gives.
        EXPECT_FALSE(metadata.author);
    }
    // The date changes from day to day, so only the length of the 2025-03-07 form is checked.
    EXPECT_EQ(PdfFields::today().size(), 10u);
}

TEST(PageIssue, DecodesOnlyWellFormedReplies) {
    // The second item has a null page and no y: both ways of leaving out an optional field are
    // accepted.
    const auto issues = decodeIssues(json::parse(R"([
        {"code": "c", "title": "t", "detail": "d", "line": 3, "column": 1, "match": "m", "page": 2, "y": 10.5},
        {"code": "c", "title": "t", "detail": "d", "line": 0, "column": 0, "match": "", "page": null}])"));
    ASSERT_TRUE(issues);
    ASSERT_EQ(issues->size(), 2u);
    EXPECT_EQ((*issues)[0].page, 2);
    EXPECT_EQ((*issues)[0].y, 10.5);
    EXPECT_FALSE((*issues)[1].page);
    // Encoding leaves out what is absent, and reads back the same.
    EXPECT_FALSE(json((*issues)[1]).contains("page"));
    EXPECT_EQ(decodeIssues(json(*issues)), issues);

    // In order: an object in place of the list, an item without its line, a number as code, a text
    // as line, a text as page. An optional field of the wrong type is an error too, not an absent
    // one.
    for (const char* bad : {R"({"code": "c"})", R"([{"code": "c", "title": "t", "detail": "d", "column": 0, "match": ""}])",
                            R"([{"code": 1, "title": "t", "detail": "d", "line": 0, "column": 0, "match": ""}])",
                            R"([{"code": "c", "title": "t", "detail": "d", "line": "1", "column": 0, "match": ""}])",
                            R"([{"code": "c", "title": "t", "detail": "d", "line": 1, "column": 0, "match": "", "page": "2"}])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(decodeIssues(json::parse(bad)));
    }
}

}  // namespace
}  // namespace tovra::test

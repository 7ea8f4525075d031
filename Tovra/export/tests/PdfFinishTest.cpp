// PdfFinishTest.cpp - finishing printed PDFs drawn with cairo, whose link annotations are real:
// read back with qpdf (outline, annotations, attributes) and poppler (the text of each page).
#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <poppler.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "export/ExportDestination.hpp"
#include "export/ExportFiles.hpp"
#include "export/PdfFinish.hpp"
#include "export/PrintOptions.hpp"
#include "testing/FileFlags.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace tovra;
using tovra::test::fileText;
using tovra::test::TempDir;

namespace {

// The page size in points. The height also turns cairo's y, which runs down, into PDF's, which
// runs up: 50 from the top is 400 - 50 = 350.
constexpr double kWidth = 300, kHeight = 400;

// `page` counts from 0, and x and y are the top left corner of a box 20 wide and 10 high. The
// address is put between single quotes in cairo's attribute string, so it must not contain one.
struct Link {
    int page;
    double x, y;  // cairo's space: y down
    std::string uri;
};

// `pages` pages with "Body N" on each and a link annotation for each of `links`.
void drawPdf(const fs::path& file, int pages, const std::vector<Link>& links) {
    cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (int page = 0; page < pages; ++page) {
        cairo_set_font_size(cr, 12);
        cairo_move_to(cr, 40, 200);
        cairo_show_text(cr, ("Body " + std::to_string(page + 1)).c_str());
        for (const auto& link : links) {
            if (link.page != page) continue;
            const auto attributes = "rect=[" + std::to_string(link.x) + " " + std::to_string(link.y) + " 20 10] uri='" +
                                    link.uri + "'";
            // Nothing is drawn between begin and end; the explicit rect gives the annotation its
            // place. The tag has to come before cairo_show_page, which closes the page it belongs
            // to.
            cairo_tag_begin(cr, CAIRO_TAG_LINK, attributes.c_str());
            cairo_tag_end(cr, CAIRO_TAG_LINK);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing the surface writes out the rest of the PDF, so the file is complete when the
    // function returns and a test may read it.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

// A file poppler cannot open gives an empty list, which differs from the expected page count. The
// path goes into the address unescaped, so it must be absolute and free of characters a URI would
// need escaped.
std::vector<std::string> pageTexts(const fs::path& file) {
    std::vector<std::string> texts;
    const auto uri = "file://" + file.string();
    PopplerDocument* document = poppler_document_new_from_file(uri.c_str(), nullptr, nullptr);
    if (!document) return texts;
    for (int i = 0; i < poppler_document_get_n_pages(document); ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        char* text = poppler_page_get_text(page);
        texts.emplace_back(text ? text : "");
        g_free(text);
        g_object_unref(page);
    }
    g_object_unref(document);
    return texts;
}

// The box around the characters of the line of page `index` that holds `text`.
std::optional<PopplerRectangle> inkOf(const fs::path& file, int index, const std::string& text) {
    const auto uri = "file://" + file.string();
    PopplerDocument* document = poppler_document_new_from_file(uri.c_str(), nullptr, nullptr);
    if (!document) return std::nullopt;
    PopplerPage* page = poppler_document_get_page(document, index);
    char* all = poppler_page_get_text(page);
    PopplerRectangle* boxes = nullptr;
    guint count = 0;
    poppler_page_get_text_layout(page, &boxes, &count);
    std::optional<PopplerRectangle> ink;
    const std::string utf8 = all ? all : "";
    if (const auto at = utf8.find(text); at != std::string::npos) {
        // Widens the match to its whole line, from just after the newline before it, or from 0 on
        // the first line, up to the next newline or the end of the text.
        const auto lineStart = utf8.rfind('\n', at) == std::string::npos ? 0 : utf8.rfind('\n', at) + 1;
        const auto lineEnd = utf8.find('\n', at);
        // `find` works in bytes while poppler gives one box for each character, so both ends are
        // converted. A two-byte letter earlier on the page would otherwise shift every box after
        // it by one.
        guint c = static_cast<guint>(g_utf8_pointer_to_offset(utf8.c_str(), utf8.c_str() + lineStart));
        const guint last = static_cast<guint>(g_utf8_pointer_to_offset(utf8.c_str(), utf8.c_str() + (lineEnd == std::string::npos ? utf8.size() : lineEnd)));
        for (; c < last && c < count; ++c) {
            // The first box starts the union and later ones only widen it. When the text is not on
            // the page the result stays empty, which callers can tell from a box of size zero.
            if (!ink) ink = boxes[c];
            ink->x1 = std::min(ink->x1, boxes[c].x1);
            ink->y1 = std::min(ink->y1, boxes[c].y1);
            ink->x2 = std::max(ink->x2, boxes[c].x2);
            ink->y2 = std::max(ink->y2, boxes[c].y2);
        }
    }
    g_free(boxes);
    g_free(all);
    g_object_unref(page);
    g_object_unref(document);
    return ink;
}

struct Item {
    std::string title;
    int page;
    double x, y;
    std::vector<Item> children;
};

// The outline as titles, pages and places, read straight from the objects.
std::vector<Item> outlineOf(QPDF& pdf) {
    std::map<QPDFObjGen, int> pageIndex;
    const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    // Bookmarks refer to a page by its object, not by its number, so the ids are mapped to indexes
    // first.
    for (std::size_t i = 0; i < pages.size(); ++i) pageIndex[pages[i].getObjectHandle().getObjGen()] = static_cast<int>(i);
    // A std::function because the lambda calls itself for the children of each item, and it needs
    // a name with a known type for that.
    std::function<std::vector<Item>(QPDFObjectHandle)> children = [&](QPDFObjectHandle parent) {
        std::vector<Item> items;
        // Siblings form a linked list. qpdf returns a null object for a missing key, so the loop
        // ends after the last item and does not run at all for an item without children.
        for (auto item = parent.getKey("/First"); item.isDictionary(); item = item.getKey("/Next")) {
            auto dest = item.getKey("/Dest");
            // The destination is an array of page, /XYZ, left, top and zoom, so entries 0, 2 and 3
            // are read. A page that is not in the map would come out as index 0.
            items.push_back({item.getKey("/Title").getUTF8Value(), pageIndex[dest.getArrayItem(0).getObjGen()],
                             dest.getArrayItem(2).getNumericValue(), dest.getArrayItem(3).getNumericValue(), children(item)});
        }
        return items;
    };
    return children(pdf.getRoot().getKey("/Outlines"));
}

// Each page's link annotations as their URI, or "#page" for a destination.
std::vector<std::vector<std::string>> linksOf(QPDF& pdf) {
    std::vector<std::vector<std::string>> out;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        out.emplace_back();
        auto annots = page.getObjectHandle().getKey("/Annots");
        // The empty list was added before this check, so a page without annotations still has its
        // entry and the index stays the page number.
        if (!annots.isArray()) continue;
        for (auto& annot : annots.aitems()) {
            // A web link has an action with an address. A jump inside the document is recorded
            // just as the word "dest", and the test looks up separately where it leads.
            if (annot.getKey("/A").isDictionary()) out.back().push_back(annot.getKey("/A").getKey("/URI").getUTF8Value());
            else if (annot.getKey("/Dest").isArray()) out.back().push_back("dest");
        }
    }
    return out;
}

bool qpdfCheckIsClean(const fs::path& file) {
    // qpdf exits with 0 only when it finds neither errors nor warnings, so a file it merely warns
    // about fails too.
    return std::system(("qpdf --check '" + file.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

// The common starting point: title, author and keywords, but no subject. Headings, running lines
// and markers are left for each test to fill in.
PdfFields::PdfFinishing finishing() {
    PdfFields::PdfFinishing f;
    f.metadata.title = "Trip Notes";
    f.metadata.author = "Ann Smith";
    f.metadata.subject = std::nullopt;
    f.metadata.keywords = {"travel", "alps"};
    f.margins = PrintMargins::normal;
    return f;
}

}  // namespace

TEST(PdfFinishTest, OutlineLinksAttributesAndPageFieldsInOnePass) {
    TempDir dir;
    const auto file = dir.path() / "Trip.pdf";
    // The number after "tovra-heading:" is an index into the headings set below. Heading 3 is
    // marked on two pages, and two marks carry no usable number; these must not produce a bookmark
    // or stop the others.
    drawPdf(file, 5,
            {{0, 40, 50, "tovra-heading:0"}, {0, 40, 80, "tovra-next:0"}, {1, 40, 60, "tovra-heading:1"},
             {1, 40, 120, "tovra-heading:2"}, {2, 40, 30, "tovra-heading:3"}, {2, 40, 90, "tovra-heading:abc"},
             {2, 40, 100, "tovra-heading:"}, {3, 40, 40, "tovra-heading:4"}, {4, 40, 40, "tovra-heading:3"},
             {4, 40, 70, "tovra-heading:5"}, {4, 40, 150, "tovra-heading:6"}, {3, 100, 300, "https://example.org/kept"}});
    auto f = finishing();
    f.headings = json::parse(R"([{"level": 1, "text": "Alpha"}, {"level": 2, "text": "Beta"}, {"level": 3, "text": "Gamma"},
        {"level": 2, "text": "Delta"}, {"level": 1, "text": "Epsilon"}, {"text": "No level"}, {"level": 2}])");
    // 400 letters cannot fit a page 300 points wide, which forces the header to be cut.
    f.header = std::string(400, 'H') + " END OF HEADER";
    f.footer = "Page ${PAGENO} of ${TotalPages}";
    // The printer's boxes: a web link, an internal one to a target and one that would run code.
    f.markers = {{"link", "https://example.com/a?b=1", 1, 50, 300, 120, 288},
                 {"link", "#second", 0, 50, 250, 90, 240},
                 {"target", "second", 3, 36, 320, 200, 300},
                 {"link", " JavaScript:alert(1)", 0, 50, 200, 90, 190},
                 {"link", "#nowhere", 0, 50, 150, 90, 140}};

    const auto error = PdfFinish::finish(file, f);
    ASSERT_FALSE(error) << error->description();

    EXPECT_TRUE(qpdfCheckIsClean(file));
    EXPECT_TRUE(ExportDestination::isTovraExport(file));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    // The folder holds the PDF alone, so no temporary file of the finishing is left behind.
    EXPECT_EQ(left, std::vector<std::string>{"Trip.pdf"});

    QPDF pdf;
    pdf.processFile(file.c_str());
    const auto outline = outlineOf(pdf);
    // 1, 2, 3, 2, 1: Alpha holds Beta (holding Gamma) and Delta; heading 3's first mark (page 2)
    // wins over its second; a record without level is a top item, one without text has none.
    ASSERT_EQ(outline.size(), 3u);
    EXPECT_EQ(outline[0].title, "Alpha");
    EXPECT_EQ(outline[0].page, 0);
    EXPECT_DOUBLE_EQ(outline[0].x, 40);
    // The mark was drawn 50 below the top edge, and PDF counts from the bottom: 400 - 50 = 350.
    EXPECT_DOUBLE_EQ(outline[0].y, kHeight - 50);
    ASSERT_EQ(outline[0].children.size(), 2u);
    EXPECT_EQ(outline[0].children[0].title, "Beta");
    ASSERT_EQ(outline[0].children[0].children.size(), 1u);
    EXPECT_EQ(outline[0].children[0].children[0].title, "Gamma");
    EXPECT_EQ(outline[0].children[0].children[0].page, 1);
    EXPECT_EQ(outline[0].children[1].title, "Delta");
    EXPECT_EQ(outline[0].children[1].page, 2);
    EXPECT_EQ(outline[1].title, "Epsilon");
    EXPECT_EQ(outline[1].page, 3);
    EXPECT_EQ(outline[2].title, "No level");
    // The record without a level counts as a top item, so the level 2 record after it becomes its
    // child, with an empty title because it has no text.
    ASSERT_EQ(outline[2].children.size(), 1u);
    EXPECT_EQ(outline[2].children[0].title, "");
    EXPECT_EQ(outline[2].children[0].page, 4);

    // Every tovra- link gone, the foreign one kept, the printer's links added; no script link,
    // no link to a target that is not there.
    const std::vector<std::vector<std::string>> links{{"dest"}, {"https://example.com/a?b=1"}, {}, {"https://example.org/kept"}, {}};
    EXPECT_EQ(linksOf(pdf), links);
    auto internal = QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle().getKey("/Annots").getArrayItem(0).getKey("/Dest");
    // The marker {"target", "second", 3, ...} is on page index 3, so the link must hold that
    // page's object. Its 320 is the top edge of the target's box, already in PDF's upward
    // direction.
    EXPECT_EQ(internal.getArrayItem(0).getObjGen(), QPDFPageDocumentHelper(pdf).getAllPages()[3].getObjectHandle().getObjGen());
    EXPECT_DOUBLE_EQ(internal.getArrayItem(3).getNumericValue(), 320);

    auto info = pdf.getTrailer().getKey("/Info");
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "Trip Notes");
    EXPECT_EQ(info.getKey("/Author").getUTF8Value(), "Ann Smith");
    EXPECT_EQ(info.getKey("/Keywords").getUTF8Value(), "travel, alps");
    EXPECT_EQ(info.getKey("/Creator").getUTF8Value(), "Tovra");
    // A subject that is not set leaves no key at all, rather than an empty one.
    EXPECT_FALSE(info.hasKey("/Subject"));
    EXPECT_FALSE(pdf.getRoot().hasKey("/Metadata"));

    const auto texts = pageTexts(file);
    ASSERT_EQ(texts.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const auto& text = texts[static_cast<std::size_t>(i)];
        EXPECT_NE(text.find("Body " + std::to_string(i + 1)), std::string::npos) << text;
        // The page number starts at 1 and the field names work in either case style used here: the
        // third page reads "Page 3 of 5".
        EXPECT_NE(text.find("Page " + std::to_string(i + 1) + " of 5"), std::string::npos) << text;
    }
    // The over-long header is cut to one line between the side margins (its text stays in the
    // text layer, behind the ellipsis).
    const auto side = PrintOptions::marginPoints(PrintMargins::normal).side;
    // Any run of the header's letters will do, since the box returned is that of the whole line.
    const auto header = inkOf(file, 0, "HHHH");
    ASSERT_TRUE(header);
    EXPECT_GE(header->x1, side - 1);
    EXPECT_LE(header->x2, kWidth - side + 1);
    // A height under 14 points leaves room for one line only, so the header was cut and not
    // wrapped.
    EXPECT_LT(header->y2 - header->y1, 14);
    // Header and footer centred in the top and bottom margins (poppler's y runs down).
    const auto top = PrintOptions::marginPoints(PrintMargins::normal).top;
    EXPECT_NEAR((header->y1 + header->y2) / 2, top / 2, 2);
    const auto footer = inkOf(file, 1, "Page 2 of 5");
    ASSERT_TRUE(footer);
    // The bottom margin is taken to be as high as the top one, which puts the footer's middle top
    // / 2 above the lower edge. With y running down, that is kHeight - top / 2.
    EXPECT_NEAR((footer->y1 + footer->y2) / 2, kHeight - top / 2, 2);
    EXPECT_NEAR((footer->x1 + footer->x2) / 2, kWidth / 2, 2);
}

TEST(PdfFinishTest, EmptyHeaderAndFooterLeaveThePagesAsPrinted) {
    TempDir dir;
    const auto file = dir.path() / "Plain.pdf";
    // The one internal mark must still be removed, although there is nothing else to add to the
    // pages.
    drawPdf(file, 2, {{1, 10, 10, "tovra-next:4"}});
    const auto before = pageTexts(file);
    auto f = finishing();
    f.metadata = {"", std::string(), std::nullopt, {}};

    const auto error = PdfFinish::finish(file, f);
    ASSERT_FALSE(error) << error->description();

    EXPECT_TRUE(qpdfCheckIsClean(file));
    EXPECT_EQ(pageTexts(file), before);
    QPDF pdf;
    pdf.processFile(file.c_str());
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        auto xobjects = page.getAttribute("/Resources", false).getKey("/XObject");
        // With both running lines empty, no page may carry the drawing object that would hold
        // them.
        EXPECT_FALSE(xobjects.isDictionary() && xobjects.hasKey("/TovraRunning"));
    }
    EXPECT_FALSE(pdf.getRoot().hasKey("/Outlines"));
    EXPECT_EQ(linksOf(pdf), (std::vector<std::vector<std::string>>{{}, {}}));
    auto info = pdf.getTrailer().getKey("/Info");
    // An empty title is written as an empty entry, while an empty author and an empty list of
    // keywords leave no key.
    EXPECT_TRUE(info.hasKey("/Title"));
    EXPECT_EQ(info.getKey("/Title").getUTF8Value(), "");
    EXPECT_FALSE(info.hasKey("/Author"));
    EXPECT_FALSE(info.hasKey("/Keywords"));
    EXPECT_EQ(info.getKey("/Creator").getUTF8Value(), "Tovra");
}

TEST(PdfFinishTest, FailuresLeaveThePrintedFileAsItWas) {
    TempDir dir;
    {
        // Removed between printing and finishing.
        const auto error = PdfFinish::finish(dir.path() / "Gone.pdf", finishing());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, ExportFiles::kDomain);
        EXPECT_EQ(error->code, 3);
        EXPECT_EQ(error->message, "The PDF was saved without its bookmarks and title.");
        EXPECT_EQ(error->suggestion, "it could not be read back");
        // The failed run must not create the missing file or leave a temporary one.
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
    {
        const auto folder = dir.path() / "locked";
        fs::create_directory(folder);
        const auto file = folder / "Report.pdf";
        drawPdf(file, 1, {{0, 10, 10, "tovra-heading:0"}});
        const auto before = fileText(file);
        ::chmod(folder.c_str(), 0555);
        test::ImmutableFile immutable(folder);
        // Mode 0555 does not stop a process running as root. If this probe can still be created,
        // the finishing could write here as well and the failure would not happen, so the test is
        // skipped after the folder is put back in order.
        if (std::ofstream(folder / "probe")) {
            fs::remove(folder / "probe");
            ::chmod(folder.c_str(), 0755);
            GTEST_SKIP() << "this process may write into any folder";
        }
        auto f = finishing();
        f.footer = "${pageNo}";
        const auto error = PdfFinish::finish(file, f);
        ::chmod(folder.c_str(), 0755);
        // The folder's mode is restored before this line because a failing ASSERT leaves the
        // function at once, and a folder still locked could not be emptied.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, 3);
        EXPECT_EQ(error->suggestion, "the new PDF could not be written");
        EXPECT_EQ(fileText(file), before);
        // One entry, the printed PDF itself: nothing half written stays beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

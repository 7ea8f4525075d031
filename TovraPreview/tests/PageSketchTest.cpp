// The first page sketched from the Markdown, with no display: its blocks, and the PNG drawn from
// them with a real picture in a temporary folder.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "PageSketch.hpp"
#include "testing/PngPicture.hpp"
#include "testing/TempDir.hpp"

using namespace tovra::preview;
using tovra::test::TempDir;
namespace fs = std::filesystem;
using Kind = SketchBlock::Kind;

namespace {

// Checks the page sketch at two levels: the blocks that sketchBlocks reads from Markdown, and the
// PNG that drawPageSketch paints from such a note. Expected mirrors the compared fields of a
// block, with defaults so that a table row names only what differs from a plain paragraph.
// expectBlocks compares the two lists field by field. The drawing test reads the PNG back and
// counts coloured pixels, since exact pixels would depend on the installed fonts.
struct Expected {
    Kind kind;
    std::string markup;
    int level = 0;
    int indent = 0;
    std::string marker = {};
    bool quoted = false;
};

void expectBlocks(std::string_view markdown, const std::vector<Expected>& expected) {
    const std::vector<SketchBlock> blocks = sketchBlocks(markdown);
    // Fatal, because the loop indexes both lists by the same position.
    ASSERT_EQ(blocks.size(), expected.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // Adds the block's index to the case name traced by the caller, so a failure tells which
        // block of which note differs.
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i].kind, expected[i].kind);
        EXPECT_EQ(blocks[i].markup, expected[i].markup);
        EXPECT_EQ(blocks[i].level, expected[i].level);
        EXPECT_EQ(blocks[i].indent, expected[i].indent);
        EXPECT_EQ(blocks[i].marker, expected[i].marker);
        EXPECT_EQ(blocks[i].quoted, expected[i].quoted);
    }
}

}  // namespace

TEST(PageSketch, ReadsTheBlocksOfTheFirstPage) {
    const struct {
        const char* name;
        const char* markdown;
        // Markup is Pango text, so & and < from the note are expected escaped. A nested item or a
        // further paragraph of a loose item has indent 1, and only the item's first block carries
        // the marker. A table gives one paragraph per row, its cells joined by four spaces. A
        // picture's markup is its source as written, with %20 still in place.
        std::vector<Expected> blocks;
    } cases[] = {
        {"front matter left out, heading and styled paragraph",
         "---\ntitle: x\n---\n# Trip & co\n\nSome **bold**, *it*, `a<b` and [link](http://x).\n",
         {{Kind::Heading, "Trip &amp; co", 1},
          {Kind::Paragraph, "Some <b>bold</b>, <i>it</i>, <tt>a&lt;b</tt> and <span foreground=\"#1c5fb8\">link</span>."}}},
        {"tight and nested lists",
         "- one\n- two\n  1. three\n  2. four\n- [x] done\n",
         {{Kind::Item, "one", 0, 0, "•"},
          {Kind::Item, "two", 0, 0, "•"},
          {Kind::Item, "three", 0, 1, "1."},
          {Kind::Item, "four", 0, 1, "2."},
          {Kind::Item, "done", 0, 0, "☑"}}},
        {"a loose item keeps its first paragraph",
         "3. first\n\n   more\n4. second\n",
         {{Kind::Item, "first", 0, 0, "3."}, {Kind::Paragraph, "more", 0, 1}, {Kind::Item, "second", 0, 0, "4."}}},
        {"only the first picture, after its paragraph, without its alt text",
         "See ![alt *x*](a%20b.png) here\n\n![second](b.png)\n",
         {{Kind::Paragraph, "See  here"}, {Kind::Picture, "a%20b.png"}}},
        {"quote, code, rule and table",
         "> said\n\n```\nx = 1\n\n```\n\n---\n\n| a | b |\n|---|---|\n| 1 | 2 |\n",
         {{Kind::Paragraph, "said", 0, 1, "", true},
          {Kind::Code, "x = 1"},
          {Kind::Rule, ""},
          {Kind::Paragraph, "<b>a</b>    <b>b</b>"},
          {Kind::Paragraph, "1    2"}}},
        {"raw HTML stays out", "<div>\nhidden\n</div>\n\ntext <span>in</span>\n", {{Kind::Paragraph, "text in"}}},
        {"empty note", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectBlocks(c.markdown, c.blocks);
    }
}

TEST(PageSketch, StopsReadingOnceThePageIsFull) {
    std::string long_note;
    // Each number becomes a paragraph of its own, 5000 in all, so a result below 500 blocks shows
    // that reading stopped early. The bound is loose on purpose: it does not fix how many blocks
    // fill a page.
    for (int i = 0; i < 5000; ++i) long_note += "paragraph " + std::to_string(i) + "\n\n";
    const std::vector<SketchBlock> blocks = sketchBlocks(long_note);
    ASSERT_FALSE(blocks.empty());
    EXPECT_LT(blocks.size(), 500u);
    EXPECT_EQ(blocks.front().markup, "paragraph 0");
}

TEST(PageSketch, DrawsTheTextAndThePictureAtTheAskedSize) {
    TempDir dir;
    // Pure red at 300 × 100 is a colour that neither the heading nor the text uses, so the picture
    // can be told apart by counting pixels.
    dir.write("pics/red.png", tovra::test::pngPicture(300, 100, 1, 0, 0));
    const fs::path out = dir / "thumb.png";
    const std::string note = "# A heading\n\nSome text.\n\n![red](pics/red.png)\n";
    ASSERT_EQ(drawPageSketch(note, dir.path(), std::nullopt, 256, out), "");

    cairo_surface_t* png = cairo_image_surface_create_from_png(out.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // The asked size is the longer side, here the height; the width follows from the page's
    // proportions.
    EXPECT_EQ(cairo_image_surface_get_height(png), 256);
    EXPECT_EQ(cairo_image_surface_get_width(png), 209);
    // Cairo requires a flush before the surface's memory is read directly.
    cairo_surface_flush(png);
    int red = 0;
    int dark = 0;
    const unsigned char* data = cairo_image_surface_get_data(png);
    for (int y = 0; y < cairo_image_surface_get_height(png); ++y) {
        for (int x = 0; x < cairo_image_surface_get_width(png); ++x) {
            // Rows are found by the stride, which may be wider than the pixels need. Each pixel is
            // a native-endian 32-bit value with red in bits 16 to 23, green in 8 to 15 and blue in
            // 0 to 7, so the shifts hold on either byte order.
            const auto pixel = reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(png))[x];
            const unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
            // The thresholds leave out most blended pixels at the picture's edges, which is one
            // reason for checking a range and not an exact count.
            if (r > 200 && g < 50 && b < 50) ++red;
            if (r < 100 && g < 100 && b < 100) ++dark;
        }
    }
    cairo_surface_destroy(png);
    // The picture at its own size (300 × 100 points), the heading and the text in dark ink.
    EXPECT_GT(red, 1200);
    // At scale s the picture covers 30000 × s² pixels, so 1200 to 2000 accepts scales from 0.2 to
    // about 0.26. A picture stretched to the page width or left out would fall outside.
    EXPECT_LT(red, 2000);
    EXPECT_GT(dark, 30);
    // Only the picture is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

    // A missing picture leaves the page with its text.
    EXPECT_EQ(drawPageSketch("![gone](gone.png)\n", dir.path(), std::nullopt, 64, out), "");
    // The folder "no" does not exist, so the PNG cannot be written and the result must be a
    // message, not the empty string that means success.
    EXPECT_NE(drawPageSketch("# x\n", dir.path(), std::nullopt, 64, dir / "no" / "thumb.png"), "");
}

// PageSketch.cpp
#include "PageSketch.hpp"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <md4c.h>
#include <pango/pangocairo.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "InlineImages.hpp"
#include "PngFile.hpp"
#include "PreviewProvider.hpp"
#include "platform/CHandle.hpp"

namespace fs = std::filesystem;

namespace tovra::preview {

namespace {

// The page in points, as the preview window shows it.
constexpr double kPageWidth = 900;
// Draws a picture of a Markdown note's first page without a browser. md4c's callbacks drive a
// Sketcher, which flattens the nested document into a list of blocks holding Pango markup, an
// indent and a quote flag. PageDrawing then paints the blocks from top to bottom on a cairo
// surface until the page is full, and drawPageSketch hands the surface to writePng. Positions and
// sizes are in the units of these constants, and one scale on the cairo context fits them to the
// wanted image.
constexpr double kPageHeight = 1100;
constexpr double kMargin = 60;
// The step for one level of list or quote, and also the room left for an item's marker.
constexpr double kIndent = 30;
constexpr double kGap = 14;
// More blocks than this never fit on the page: the parse stops there.
constexpr std::size_t kMostBlocks = 150;
// Indexed by heading level less one.
constexpr std::array<double, 6> kHeadingSizes = {36, 30, 25, 22, 20, 18};
constexpr double kBodySize = 18;
constexpr double kCodeSize = 15;

// Block text is later parsed as Pango markup, so a literal "<" in the note must arrive there as
// "&lt;".
std::string escaped(std::string_view text) {
    gchar* markup = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
    std::string result(markup);
    g_free(markup);
    return result;
}

// A front matter is the note's data, not its first page.
std::string_view withoutFrontMatter(std::string_view text) {
    if (!text.starts_with("---\n")) return text;
    // The search starts at the newline of the opening line. For "---\n---\nText" it matches at 3,
    // the closing line's newline is at 7, and "Text" is returned. A front matter that is never
    // closed is kept as ordinary text.
    const std::size_t end = text.find("\n---", 3);
    if (end == std::string_view::npos) return text;
    const std::size_t next = text.find('\n', end + 4);
    return next == std::string_view::npos ? std::string_view{} : text.substr(next + 1);
}

// Turns md4c's nested callbacks into a flat list. At most one block is open at a time; text and
// spans add to it, and flush moves it to blocks. The list stack and the quote count outlive single
// blocks, because they give later ones their indent. Call finish after the parse to store what is
// still open.
class Sketcher {
public:
    std::vector<SketchBlock> blocks;

    int enterBlock(MD_BLOCKTYPE type, void* detail) {
        switch (type) {
        case MD_BLOCK_QUOTE:
            // Flushing before the count changes gives a pending picture the indent of the place
            // where it stood.
            flush();
            ++quotes_;
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            flush();
            lists_.push_back(type == MD_BLOCK_OL ? static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start : 0);
            break;
        case MD_BLOCK_LI: {
            flush();
            const auto* item = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            std::string marker = "•";
            if (item->is_task) {
                marker = item->task_mark == ' ' ? "☐" : "☑";
            } else if (!lists_.empty() && lists_.back() != 0) {
                // The number is used and then raised, so a list that starts at 3 gives "3.", "4."
                // and so on.
                marker = std::to_string(lists_.back()++) + ".";
            }
            open(SketchBlock::Kind::Item).marker = std::move(marker);
            break;
        }
        case MD_BLOCK_H:
            flush();
            open(SketchBlock::Kind::Heading).level = static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
            break;
        case MD_BLOCK_CODE:
            flush();
            open(SketchBlock::Kind::Code);
            break;
        case MD_BLOCK_HR:
            flush();
            // A rule has no text to wait for, so it is stored without ever being open.
            push({SketchBlock::Kind::Rule, 0, depth(), quotes_ > 0, {}, {}});
            break;
        case MD_BLOCK_P:
            // A loose item's first paragraph is the item's own text.
            if (open_ && open_->kind == SketchBlock::Kind::Item && open_->markup.empty()) break;
            flush();
            open(SketchBlock::Kind::Paragraph);
            break;
        case MD_BLOCK_TR:
            // A table row is drawn as one paragraph, with its cells one after another.
            flush();
            open(SketchBlock::Kind::Paragraph);
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            // The gap goes in only when the row already has text, so the first cell starts at the
            // left edge.
            if (open_ && !open_->markup.empty()) open_->markup += "    ";
            if (type == MD_BLOCK_TH && open_) open_->markup += "<b>";
            break;
        case MD_BLOCK_HTML:
            // Nothing is opened, so the text callback finds no block and the raw HTML is left out.
            flush();
            break;
        default:
            break;
        }
        // A nonzero result makes md4c stop parsing; the blocks gathered so far are kept.
        return blocks.size() >= kMostBlocks ? 1 : 0;
    }

    int leaveBlock(MD_BLOCKTYPE type) {
        switch (type) {
        case MD_BLOCK_QUOTE:
            flush();
            --quotes_;
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            // Flushed before the list is popped, so a block still open or a pending picture is
            // stored while its list still counts.
            flush();
            lists_.pop_back();
            break;
        case MD_BLOCK_TH:
            if (open_) open_->markup += "</b>";
            break;
        case MD_BLOCK_LI:
        case MD_BLOCK_H:
        case MD_BLOCK_CODE:
        case MD_BLOCK_P:
        case MD_BLOCK_TR:
            flush();
            break;
        default:
            break;
        }
        return 0;
    }

    int enterSpan(MD_SPANTYPE type, void* detail) {
        if (type == MD_SPAN_IMG) {
            // Only the first picture of the note is kept. Its address is copied because md4c's
            // text comes with a length and belongs to the parser.
            if (!pictureSeen_) {
                const MD_ATTRIBUTE& src = static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src;
                picture_ = std::string(src.text, src.size);
                pictureSeen_ = true;
            }
            // This is a count rather than a flag because a picture's alternative text can itself
            // contain a picture.
            ++inPicture_;
        }
        // Spans inside alternative text add no tags here, and leaveSpan skips their closing tags
        // by the same test, so the markup stays balanced.
        if (open_ && inPicture_ == 0) open_->markup += tag(type, false);
        return 0;
    }

    int leaveSpan(MD_SPANTYPE type) {
        if (open_ && inPicture_ == 0) open_->markup += tag(type, true);
        if (type == MD_SPAN_IMG) --inPicture_;
        return 0;
    }

    int text(MD_TEXTTYPE type, std::string_view text) {
        // Text is dropped when no block is open and when it is a picture's alternative text.
        if (!open_ || inPicture_ > 0) return 0;
        switch (type) {
        case MD_TEXT_SOFTBR:
            open_->markup += ' ';
            break;
        case MD_TEXT_BR:
            open_->markup += '\n';
            break;
        case MD_TEXT_NULLCHAR:
            // The UTF-8 form of U+FFFD, the replacement character.
            open_->markup += "\xEF\xBF\xBD";
            break;
        case MD_TEXT_HTML:
            break;
        case MD_TEXT_ENTITY:
            // Decoded first and then escaped for Pango, so "&lt;" does not turn into "&amp;lt;".
            // An entity not listed in entity(), such as "&copy;", shows as written.
            open_->markup += escaped(entity(text));
            break;
        default:
            open_->markup += escaped(text);
            break;
        }
        return 0;
    }

    void finish() { flush(); }

private:
    static std::string_view tag(MD_SPANTYPE type, bool closing) {
        switch (type) {
        case MD_SPAN_EM:
        case MD_SPAN_LATEXMATH:
        case MD_SPAN_LATEXMATH_DISPLAY:
            return closing ? "</i>" : "<i>";
        case MD_SPAN_STRONG:
            return closing ? "</b>" : "<b>";
        case MD_SPAN_CODE:
            return closing ? "</tt>" : "<tt>";
        case MD_SPAN_DEL:
            return closing ? "</s>" : "<s>";
        case MD_SPAN_U:
            return closing ? "</u>" : "<u>";
        case MD_SPAN_A:
        case MD_SPAN_WIKILINK:
            return closing ? "</span>" : "<span foreground=\"#1c5fb8\">";
        default:
            // Span types without a style add nothing, and their text is drawn plain.
            return {};
        }
    }

    static std::string_view entity(std::string_view text) {
        if (text == "&amp;") return "&";
        if (text == "&lt;") return "<";
        if (text == "&gt;") return ">";
        if (text == "&quot;") return "\"";
        if (text == "&nbsp;") return "\xC2\xA0";
        return text;
    }

    int depth() const { return static_cast<int>(lists_.size()) + quotes_; }

    SketchBlock& open(SketchBlock::Kind kind) {
        // This overwrites any open block, so callers flush first. The returned reference holds
        // until the open block is flushed or replaced.
        open_ = SketchBlock{kind, 0, depth(), quotes_ > 0, {}, {}};
        // The marker hangs one step to the left. In a single list the item gets indent 0 and
        // drawText moves its text one step right, which lines it up with the item's further
        // paragraphs at indent 1.
        if (kind == SketchBlock::Kind::Item) open_->indent -= 1;
        return *open_;
    }

    void push(SketchBlock block) {
        // The limit is checked here too, because a flush can store a block and a picture in one
        // go.
        if (blocks.size() < kMostBlocks) blocks.push_back(std::move(block));
    }

    // The open block ends; the first picture follows the block it appeared in.
    void flush() {
        if (open_) {
            // A code block's text ends with a newline, which would draw as an empty last line.
            if (open_->kind == SketchBlock::Kind::Code) {
                while (open_->markup.ends_with('\n')) open_->markup.pop_back();
            }
            // A paragraph that held only a picture leaves no empty block behind, but an empty item
            // is kept for its marker.
            if (!open_->markup.empty() || open_->kind == SketchBlock::Kind::Item) push(std::move(*open_));
            open_.reset();
        }
        if (picture_) {
            // For a picture the last field, markup, holds the source address instead of text.
            push({SketchBlock::Kind::Picture, 0, depth(), quotes_ > 0, {}, std::move(*picture_)});
            picture_.reset();
        }
    }

    std::optional<SketchBlock> open_;
    std::vector<unsigned> lists_;  // per open list: the next number, 0 for bullets
    int quotes_ = 0;
    int inPicture_ = 0;
    // Stays set after flush has taken picture_, so later pictures are passed over.
    bool pictureSeen_ = false;
    std::optional<std::string> picture_;
};

using Surface = CHandle<cairo_surface_t, cairo_surface_destroy>;
using Cairo = CHandle<cairo_t, cairo_destroy>;
using FontDescription = CHandle<PangoFontDescription, pango_font_description_free>;
template <class T> using GObjectPtr = CHandle<T, g_object_unref>;

// The picture at its size or shrunk to fit `width` × `height`, read only when it is a regular
// file within the per-picture limit.
GObjectPtr<GdkPixbuf> loadPicture(const fs::path& file, double width, double height) {
    struct ::stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kMostOneImageBytes)
        return nullptr;
    int wide = 0;
    int high = 0;
    // This reads the size without decoding the picture, and the test for positive sizes protects
    // the divisions below.
    if (!gdk_pixbuf_get_file_info(file.c_str(), &wide, &high) || wide <= 0 || high <= 0) return nullptr;
    // The 1.0 keeps small pictures from being enlarged. A picture of 1560 by 800 in a space of 780
    // by 550 gets min(1, 0.5, 0.6875) = 0.5 and becomes 780 by 400.
    const double scale = std::min({1.0, width / wide, height / high});
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_file_at_scale(
        file.c_str(), std::max(1, static_cast<int>(wide * scale)), std::max(1, static_cast<int>(high * scale)), TRUE,
        nullptr));
}

// Paints blocks one below another, with y_ as the top of the next one. It borrows the cairo
// context, which must outlive it, and reuses one Pango layout for the text blocks.
class PageDrawing {
public:
    PageDrawing(cairo_t* cr, const fs::path& folder, const std::optional<fs::path>& root)
        : cr_(cr), folder_(folder), root_(root), layout_(pango_cairo_create_layout(cr)) {
        cairo_font_options_t* options = cairo_font_options_create();
        // Without hinting, text measures nearly the same at any scale, so a small image breaks its
        // lines where a large one does.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout_.get()), options);
        cairo_font_options_destroy(options);
        // Pango does not notice changes to a context by itself; the layout has to be told to drop
        // what it worked out before.
        pango_layout_context_changed(layout_.get());
    }

    /// Draws `block` below what is drawn; false once the page is full.
    bool draw(const SketchBlock& block) {
        const double left = kMargin + block.indent * kIndent;
        // The space from the block's left edge to the right margin, so it shrinks as the indent
        // grows.
        const double width = kPageWidth - kMargin - left;
        switch (block.kind) {
        case SketchBlock::Kind::Rule:
            cairo_set_source_rgb(cr_, 0.8, 0.8, 0.8);
            cairo_rectangle(cr_, left, y_ + kGap / 2, width, 2);
            cairo_fill(cr_);
            y_ += kGap * 2;
            break;
        case SketchBlock::Kind::Picture:
            drawPicture(block.markup, left, width);
            break;
        default:
            drawText(block, left, width);
            break;
        }
        // Tested after drawing, so a block that starts above 1040 is painted even when it runs off
        // the bottom.
        return y_ < kPageHeight - kMargin;
    }

private:
    void drawPicture(const std::string& src, double left, double width) {
        const std::optional<fs::path> file = pictureFile(src, folder_, root_);
        // A picture that cannot be found or loaded takes no room, because y_ has not moved yet.
        if (!file) return;
        // Held to half the page height, so that text around a tall picture still shows.
        const GObjectPtr<GdkPixbuf> picture = loadPicture(*file, width, kPageHeight / 2);
        if (!picture) return;
        cairo_save(cr_);
        cairo_translate(cr_, left, y_);
        const int pixels = gdk_pixbuf_get_width(picture.get());
        const int rows = gdk_pixbuf_get_height(picture.get());
        const Surface image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, rows));
        copyPixels(picture.get(), image.get());
        cairo_set_source_surface(cr_, image.get(), 0, 0);
        cairo_paint(cr_);
        cairo_restore(cr_);
        y_ += rows + kGap;
    }

    // Cairo keeps premultiplied native-endian ARGB; the pixbuf has plain RGB(A) bytes.
    static void copyPixels(GdkPixbuf* picture, cairo_surface_t* image) {
        // Cairo requires a flush before its pixels are changed directly, and mark_dirty afterwards
        // so that it sees the change.
        cairo_surface_flush(image);
        const int channels = gdk_pixbuf_get_n_channels(picture);
        const bool alpha = gdk_pixbuf_get_has_alpha(picture);
        // The two row lengths are kept apart because either side may pad its rows.
        const int from = gdk_pixbuf_get_rowstride(picture);
        const int to = cairo_image_surface_get_stride(image);
        const guchar* source = gdk_pixbuf_read_pixels(picture);
        unsigned char* target = cairo_image_surface_get_data(image);
        for (int row = 0; row < gdk_pixbuf_get_height(picture); ++row) {
            for (int column = 0; column < gdk_pixbuf_get_width(picture); ++column) {
                const guchar* p = source + row * from + column * channels;
                const unsigned a = alpha ? p[3] : 255;
                // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 =
                // 100. At alpha 255 the value comes out unchanged.
                const auto premultiplied = [a](unsigned value) { return (value * a + 127) / 255; };
                reinterpret_cast<std::uint32_t*>(target + row * to)[column] =
                    (a << 24) | (premultiplied(p[0]) << 16) | (premultiplied(p[1]) << 8) | premultiplied(p[2]);
            }
        }
        cairo_surface_mark_dirty(image);
    }

    void drawText(const SketchBlock& block, double left, double width) {
        PangoLayout* layout = layout_.get();
        const FontDescription font(pango_font_description_new());
        double size = kBodySize;
        pango_font_description_set_family(font.get(), "Sans");
        if (block.kind == SketchBlock::Kind::Heading) {
            // The clamp keeps the index within the table whatever level a block carries.
            size = kHeadingSizes[std::clamp(block.level, 1, 6) - 1];
            pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
        } else if (block.kind == SketchBlock::Kind::Code) {
            size = kCodeSize;
            pango_font_description_set_family(font.get(), "Monospace");
        }
        // An absolute size is in the context's own units, so the screen's resolution does not
        // alter it.
        pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font.get());
        const double textLeft = block.kind == SketchBlock::Kind::Item ? left + kIndent : left;
        const double textWidth = kPageWidth - kMargin - textLeft;
        pango_layout_set_width(layout, static_cast<int>(textWidth * PANGO_SCALE));
        // A word too long for the line, such as a web address, is broken inside instead of running
        // past the margin.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // Markup that Pango refuses still shows, as its text.
        if (!pango_parse_markup(block.markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr))
            pango_layout_set_text(layout, block.markup.c_str(), -1);
        else
            pango_layout_set_markup(layout, block.markup.c_str(), -1);
        // Measured before anything is painted, because the code background and the quote bar need
        // the height and must lie under the text.
        int high = 0;
        pango_layout_get_size(layout, nullptr, &high);
        const double height = static_cast<double>(high) / PANGO_SCALE;

        if (block.kind == SketchBlock::Kind::Code) {
            cairo_set_source_rgb(cr_, 0.95, 0.95, 0.95);
            cairo_rectangle(cr_, left - 8, y_ - 6, width + 16, height + 12);
            cairo_fill(cr_);
        }
        if (block.quoted) {
            cairo_set_source_rgb(cr_, 0.82, 0.82, 0.82);
            // The bar is 4 wide and centred half an indent to the left of the text, from left - 17
            // to left - 13.
            cairo_rectangle(cr_, left - kIndent / 2 - 2, y_, 4, height);
            cairo_fill(cr_);
        }
        const double shade = block.quoted ? 0.4 : 0.1;
        cairo_set_source_rgb(cr_, shade, shade, shade);
        if (block.kind == SketchBlock::Kind::Item) {
            cairo_move_to(cr_, left, y_);
            // Works on a copy, because setting the marker's text on the shared layout would
            // replace the item's text before it is drawn.
            PangoLayout* marker = pango_layout_copy(layout);
            pango_layout_set_text(marker, block.marker.c_str(), -1);
            pango_cairo_show_layout(cr_, marker);
            g_object_unref(marker);
        }
        cairo_move_to(cr_, textLeft, y_);
        pango_cairo_show_layout(cr_, layout);
        y_ += height + (block.kind == SketchBlock::Kind::Heading ? kGap * 1.2 : kGap);
        // Makes up for the background, which reaches 6 below the text.
        if (block.kind == SketchBlock::Kind::Code) y_ += 8;
    }

    cairo_t* cr_;
    fs::path folder_;
    std::optional<fs::path> root_;
    GObjectPtr<PangoLayout> layout_;
    double y_ = kMargin;
};

}  // namespace

std::vector<SketchBlock> sketchBlocks(std::string_view markdown) {
    const std::string_view body = withoutFrontMatter(markdown);
    Sketcher sketcher;
    // Zeroed, so the members not set below stay null or 0.
    MD_PARSER parser{};
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_PERMISSIVEAUTOLINKS |
                   MD_FLAG_LATEXMATHSPANS | MD_FLAG_WIKILINKS;
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
        return static_cast<Sketcher*>(self)->enterBlock(type, detail);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* self) { return static_cast<Sketcher*>(self)->leaveBlock(type); };
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
        return static_cast<Sketcher*>(self)->enterSpan(type, detail);
    };
    parser.leave_span = [](MD_SPANTYPE type, void*, void* self) { return static_cast<Sketcher*>(self)->leaveSpan(type); };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
        return static_cast<Sketcher*>(self)->text(type, std::string_view(text, size));
    };
    // The result is not used: a parse stopped at the block limit also reports nonzero, and its
    // blocks are still wanted.
    md_parse(body.data(), static_cast<MD_SIZE>(body.size()), &parser, &sketcher);
    // A stopped parse sends no closing callbacks, so the last open block or picture is stored here
    // if there is room.
    sketcher.finish();
    // A member is not moved out of a local object by itself, so without std::move the list would
    // be copied.
    return std::move(sketcher.blocks);
}

std::string drawPageSketch(std::string_view markdown, const fs::path& folder, const std::optional<fs::path>& root,
                           int size, const fs::path& out) {
    // The longer side of the page gets the full size: 256 gives a scale of 256 / 1100 and an image
    // of 209 by 256.
    const double scale = size / std::max(kPageWidth, kPageHeight);
    const int wide = std::max(1, static_cast<int>(std::lround(kPageWidth * scale)));
    const int high = std::max(1, static_cast<int>(std::lround(kPageHeight * scale)));
    const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, wide, high));
    {
        // The inner scope ends the context before the surface is checked and written; page,
        // declared later, goes before the context it borrows.
        const Cairo cr(cairo_create(surface.get()));
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        // Set after the white background is painted; from here on drawing uses page units.
        cairo_scale(cr.get(), scale, scale);
        PageDrawing page(cr.get(), folder, root);
        for (const SketchBlock& block : sketchBlocks(markdown))
            if (!page.draw(block)) break;
    }
    // Cairo keeps its first error in the surface, so one check after drawing also covers a failed
    // creation.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return cairo_status_to_string(cairo_surface_status(surface.get()));
    return writePng(surface.get(), out);
}

}  // namespace tovra::preview

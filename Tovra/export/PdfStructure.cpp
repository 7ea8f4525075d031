// PdfStructure.cpp - qpdf edits the structure; the header and footer are drawn by cairo and pango
// into a PDF of their own, whose pages go over the printed ones as form XObjects.
#include "export/PdfStructure.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "export/PdfFinish.hpp"
#include "platform/CHandle.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace tovra::PdfStructure {

namespace {

using PdfFinish::headingMarks;
using PdfFinish::Mark;
using PdfFinish::pageFields;

// Rewrites a printed PDF in one pass over a single open qpdf document. Link annotations whose
// address starts with this prefix are taken off the pages as markers and joined with the caller's
// markers; the joined list then places the outline entries and the document's own links.
// Attributes are replaced on the way, and running lines, if there are any, are drawn into a second
// PDF and laid over the pages. The result goes to a separate file, because qpdf still reads the
// source while it writes. A failure to read and a failure in a later step give different outcomes.
constexpr const char* kMarkerPrefix = "tovra-";

// Schemes that would run code in a reader are never turned into links.
bool runsCode(const std::string& address) {
    std::string scheme;
    for (const char c : address) {
        // Spaces and control characters are skipped, so "Java\nScript:x" still compares as
        // "javascript".
        if (static_cast<unsigned char>(c) <= ' ') continue;
        // An address without a colon is compared whole: "notes.html" passes, while a bare
        // "javascript" is refused.
        if (c == ':') break;
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme == "javascript" || scheme == "vbscript";
}

// A PDF rectangle may name any two opposite corners, so they are put in order: [200 50 100 80]
// becomes 100, 50, 200, 80. Anything that is no rectangle gives zeros.
QPDFObjectHandle::Rectangle rectangleOf(QPDFObjectHandle box) {
    if (!box.isRectangle()) return {0, 0, 0, 0};
    auto r = box.getArrayAsRectangle();
    return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

// Two decimals are kept, a hundredth of a point.
QPDFObjectHandle real(double value) { return QPDFObjectHandle::newReal(value, 2); }

// The null in the zoom place of an /XYZ destination tells the reader to keep its current zoom.
QPDFObjectHandle destination(QPDFPageObjectHelper& page, double x, double y) {
    return QPDFObjectHandle::newArray(
        {page.getObjectHandle(), QPDFObjectHandle::newName("/XYZ"), real(x), real(y), QPDFObjectHandle::newNull()});
}

// Takes the tovra- link annotations off the pages, as markers, and keeps every other one.
std::vector<PageMarker> takeMarkerLinks(std::vector<QPDFPageObjectHelper>& pages) {
    std::vector<PageMarker> markers;
    // The index becomes the marker's page, counted from 0 like the pages the caller's markers
    // name.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto page = pages[i].getObjectHandle();
        auto annots = page.getKey("/Annots");
        if (!annots.isArray()) continue;
        auto kept = QPDFObjectHandle::newArray();
        bool removed = false;
        for (auto& annot : annots.aitems()) {
            // Null stands in for a missing or malformed part, so such an annotation ends up with
            // an empty address and is kept.
            auto action = annot.isDictionary() ? annot.getKey("/A") : QPDFObjectHandle::newNull();
            auto uri = action.isDictionary() ? action.getKey("/URI") : QPDFObjectHandle::newNull();
            const auto address = uri.isString() ? uri.getUTF8Value() : std::string();
            if (address.rfind(kMarkerPrefix, 0) != 0) {
                kept.appendItem(annot);
                continue;
            }
            removed = true;
            const auto r = rectangleOf(annot.getKey("/Rect"));
            // The order is left, top, right, bottom. In PDF space y grows upwards, so the top is
            // ury and the bottom lly.
            markers.push_back({"marker", address, static_cast<int>(i), r.llx, r.ury, r.urx, r.lly});
        }
        // A page that had no marker links keeps its original array untouched.
        if (removed) page.replaceKey("/Annots", kept);
    }
    return markers;
}

void setAttributes(QPDF& pdf, const PdfFields::Metadata& metadata) {
    // Starts from an empty dictionary that replaces the printer's /Info as a whole, so no entry of
    // the old one remains.
    auto info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(metadata.title));
    info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString("Tovra"));
    if (metadata.author && !metadata.author->empty())
        info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(*metadata.author));
    if (metadata.subject && !metadata.subject->empty())
        info.replaceKey("/Subject", QPDFObjectHandle::newUnicodeString(*metadata.subject));
    if (!metadata.keywords.empty()) {
        std::string joined;
        // The separator depends on what has been joined so far: "a" and "b" give "a, b".
        for (const auto& keyword : metadata.keywords) joined += (joined.empty() ? "" : ", ") + keyword;
        info.replaceKey("/Keywords", QPDFObjectHandle::newUnicodeString(joined));
    }
    // The trailer must refer to /Info indirectly, hence the indirect object.
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
    // The printer's own XMP would tell another title and creator.
    pdf.getRoot().removeKey("/Metadata");
}

// Heading i of the records belongs to the mark numbered i. A heading without a mark, or with one
// on a page that doesn't exist, is left out, and the headings below it then hang from the nearest
// kept heading of a lower level. The tree is first collected as indices, then turned into linked
// PDF objects.
void buildOutline(QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages, const json& headings,
                  const std::map<long long, Mark>& marks) {
    struct Node {
        std::string title;
        QPDFObjectHandle dest;
        std::vector<std::size_t> children;
        QPDFObjectHandle object;
    };
    // Node 0 is the outline's root. Children are held as indices because push_back may move the
    // nodes.
    std::vector<Node> nodes(1);
    // The open headings from the root down to the latest one, each as its level and node index.
    std::vector<std::pair<long long, std::size_t>> stack{{0, 0}};
    const auto count = headings.is_array() ? headings.size() : 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto mark = marks.find(static_cast<long long>(i));
        if (mark == marks.end() || mark->second.page < 0 || static_cast<std::size_t>(mark->second.page) >= pages.size())
            continue;
        const auto& record = headings[i];
        // A record without a numeric level counts as level 1.
        const auto level = record.is_object() && record.contains("level") && record["level"].is_number()
                               ? static_cast<long long>(record["level"].get<double>())
                               : 1;
        Node node;
        node.title = record.is_object() && record.contains("text") && record["text"].is_string()
                         ? record["text"].get<std::string>()
                         : std::string();
        node.dest = destination(pages[static_cast<std::size_t>(mark->second.page)], mark->second.x, mark->second.y);
        while (stack.size() > 1 && stack.back().first >= level) stack.pop_back();
        nodes.push_back(std::move(node));
        nodes[stack.back().second].children.push_back(nodes.size() - 1);
        stack.emplace_back(level, nodes.size() - 1);
    }
    // With no usable heading the document's catalog is left as it is.
    if (nodes.size() == 1) return;
    // All objects exist before any is linked, since /Next and /Last point to items not yet
    // visited.
    for (auto& node : nodes) node.object = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    // Every item open: a count is the number of items below it.
    std::function<long long(std::size_t)> link = [&](std::size_t index) -> long long {
        auto& node = nodes[index];
        long long below = 0;
        for (std::size_t c = 0; c < node.children.size(); ++c) {
            auto child = nodes[node.children[c]].object;
            child.replaceKey("/Parent", node.object);
            if (c > 0) child.replaceKey("/Prev", nodes[node.children[c - 1]].object);
            if (c + 1 < node.children.size()) child.replaceKey("/Next", nodes[node.children[c + 1]].object);
            // Each child counts itself and all below it: two children, one of which has a child of
            // its own, make 3.
            below += 1 + link(node.children[c]);
        }
        if (!node.children.empty()) {
            node.object.replaceKey("/First", nodes[node.children.front()].object);
            node.object.replaceKey("/Last", nodes[node.children.back()].object);
            node.object.replaceKey("/Count", QPDFObjectHandle::newInteger(below));
        }
        // The root has neither title nor destination; it gets its /Type after the walk.
        if (index > 0) {
            node.object.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(node.title));
            node.object.replaceKey("/Dest", node.dest);
        }
        return below;
    };
    link(0);
    nodes[0].object.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    pdf.getRoot().replaceKey("/Outlines", nodes[0].object);
}

// Adds a link annotation for each "link" marker whose page exists and whose address is accepted.
// An address starting with "#" becomes a jump to the "target" marker of that name, any other a URI
// action. The annotation joins its page only at the end of the loop, so each earlier continue
// drops it entirely.
void addLinks(QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages, const std::vector<PageMarker>& markers) {
    // Points into markers, which must not change while the map is in use. Of targets with the same
    // name the first is kept.
    std::map<std::string, const PageMarker*> targets;
    for (const auto& marker : markers)
        if (marker.kind == "target") targets.emplace(marker.value, &marker);
    for (const auto& marker : markers) {
        if (marker.kind != "link" || marker.page < 0 || static_cast<std::size_t>(marker.page) >= pages.size()) continue;
        if (marker.value.empty() || runsCode(marker.value)) continue;
        auto annot = QPDFObjectHandle::newDictionary();
        annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
        annot.replaceKey("/Rect", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                      real(marker.left), real(marker.bottom), real(marker.right), real(marker.top)}));
        // Zero widths keep readers from drawing a frame around the link.
        annot.replaceKey("/Border", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                        QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                        QPDFObjectHandle::newInteger(0)}));
        if (marker.value.front() == '#') {
            // The name is tried as written first and percent-decoded only if that finds nothing,
            // so "#caf%C3%A9" reaches a target named "café". An invalid escape decodes to null and
            // leaves the target unfound.
            auto target = targets.find(marker.value.substr(1));
            if (target == targets.end()) {
                CHandle<char, g_free> decoded(g_uri_unescape_string(marker.value.c_str() + 1, nullptr));
                if (decoded) target = targets.find(decoded.get());
            }
            // A negative target page turns into a huge unsigned number and fails the same test as
            // one past the end.
            if (target == targets.end() || static_cast<std::size_t>(target->second->page) >= pages.size()) continue;
            annot.replaceKey("/Dest", destination(pages[static_cast<std::size_t>(target->second->page)],
                                                  target->second->left, target->second->top));
        } else {
            auto action = QPDFObjectHandle::newDictionary();
            action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
            action.replaceKey("/URI", QPDFObjectHandle::newString(marker.value));
            annot.replaceKey("/A", action);
        }
        auto page = pages[static_cast<std::size_t>(marker.page)].getObjectHandle();
        auto annots = page.getKey("/Annots");
        // The new array is put on the page before the append; the handle and the page share it, so
        // the link added below shows up there.
        if (!annots.isArray()) {
            annots = QPDFObjectHandle::newArray();
            page.replaceKey("/Annots", annots);
        }
        annot.replaceKey("/P", page);
        annots.appendItem(pdf.makeIndirectObject(annot));
    }
}

// Takes the family and style of the desktop's interface font, or Sans where there are no GTK
// settings or no font name. The size is fixed at 9 points whatever the setting says. The caller
// frees the result.
PangoFontDescription* interfaceFont() {
    PangoFontDescription* font = nullptr;
    if (GtkSettings* settings = gtk_settings_get_default()) {
        char* name = nullptr;
        g_object_get(settings, "gtk-font-name", &name, nullptr);
        if (name) font = pango_font_description_from_string(name);
        g_free(name);
    }
    if (!font) font = pango_font_description_from_string("Sans");
    pango_font_description_set_size(font, 9 * PANGO_SCALE);
    return font;
}

// One page per printed page, its header and footer drawn where the page's own go.
std::string drawRunningLines(const std::vector<QPDFObjectHandle::Rectangle>& boxes, const std::string& header,
                             const std::string& footer, const PrintOptions::MarginPoints& margins) {
    std::string bytes;
    // Cairo hands over the PDF piece by piece, and the callback gathers it in bytes. The 100 by
    // 100 size is a placeholder, replaced before each page is drawn.
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes, 100, 100);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // At 72 dots per inch a font point equals a PDF unit, so 9 points come out as 9 points. The
    // layout must be told that its context changed.
    pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72);
    pango_layout_context_changed(layout);
    PangoFontDescription* font = interfaceFont();
    pango_layout_set_font_description(layout, font);
    // The layout has its own copy of the description by now.
    pango_font_description_free(font);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    // Line breaks in the text don't start new lines, so a running line stays one line.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    const int total = static_cast<int>(boxes.size());
    for (int i = 0; i < total; ++i) {
        const auto& box = boxes[static_cast<std::size_t>(i)];
        const double width = box.urx - box.llx, height = box.ury - box.lly;
        cairo_pdf_surface_set_size(surface, width, height);
        // Cairo's y runs down from the top edge. With a top margin of 51 points on a page 842
        // high, the header is centred at 25.5 and the footer at 816.5.
        const struct {
            const std::string& text;
            double centre;
        } lines[] = {{header, margins.top / 2}, {footer, height - margins.top / 2}};
        for (const auto& line : lines) {
            if (line.text.empty()) continue;
            const auto text = pageFields(line.text, i + 1, total);
            // The width stays positive even on a page narrower than its margins, because Pango
            // reads -1 as no limit, which would switch off the ellipsis.
            pango_layout_set_width(layout, static_cast<int>(std::max(1.0, width - 2 * margins.side) * PANGO_SCALE));
            pango_layout_set_text(layout, text.c_str(), -1);
            int layoutWidth = 0, layoutHeight = 0;
            pango_layout_get_size(layout, &layoutWidth, &layoutHeight);
            const double h = std::ceil(static_cast<double>(layoutHeight) / PANGO_SCALE);
            cairo_set_source_rgba(cr, 0.4, 0.4, 0.4, 1);
            // The position is the layout's top left corner, so half the height is taken off to
            // centre the line.
            cairo_move_to(cr, margins.side, line.centre - h / 2);
            pango_cairo_show_layout(cr, layout);
        }
        // Emitted even for a page on which nothing was drawn, so that drawn page i always belongs
        // to printed page i.
        cairo_show_page(cr);
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    // Finishing writes out the rest of the PDF through the callback, so the status and the bytes
    // are final only after it.
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    // Empty bytes signal failure, which stamp turns into an exception.
    return ok ? bytes : std::string();
}

// The stamp pages' drawings over the printed pages, each page's own drawing wrapped so that
// what it leaves in the graphics state cannot move them.
// The running lines' PDF; it must outlive the writing of the finished one, which reads the
// copied streams from it, as qpdf reads them from the bytes.
struct Drawn {
    // Declared before pdf so that it is destroyed after it: pdf reads from this buffer without
    // copying it.
    std::string bytes;
    QPDF pdf;
};

// Draws one page per printed page at the size of its media box, then brings each over as a form
// XObject, registers it in the page's resources and calls it at the end of the page's content.
void stamp(QPDF& pdf, Drawn& drawn, std::vector<QPDFPageObjectHelper>& pages, const std::string& header,
           const std::string& footer, const PrintOptions::MarginPoints& margins) {
    std::vector<QPDFObjectHandle::Rectangle> boxes;
    for (auto& page : pages) boxes.push_back(rectangleOf(page.getMediaBox()));
    drawn.bytes = drawRunningLines(boxes, header, footer, margins);
    if (drawn.bytes.empty()) throw std::runtime_error("the header and footer could not be drawn");
    drawn.pdf.processMemoryFile("running lines", drawn.bytes.data(), drawn.bytes.size());
    auto drawnPages = QPDFPageDocumentHelper(drawn.pdf).getAllPages();
    for (std::size_t i = 0; i < pages.size() && i < drawnPages.size(); ++i) {
        // Objects of another QPDF can't be used directly and must be copied into this one.
        auto form = pdf.copyForeignObject(drawnPages[i].getFormXObjectForPage());
        auto page = pages[i].getObjectHandle();
        // The true asks for a copy if the resources are inherited or shared, so the new entry
        // doesn't reach other pages through them.
        auto resources = pages[i].getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Resources", resources);
        }
        auto xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) {
            xobjects = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", xobjects);
        }
        std::string name = "/TovraRunning";
        // Avoids names the page already uses: /TovraRunning, then /TovraRunning1, /TovraRunning2
        // and so on.
        for (int n = 1; xobjects.hasKey(name); ++n) name = "/TovraRunning" + std::to_string(n);
        xobjects.replaceKey(name, form);
        const auto placed = pages[i].placeFormXObject(form, name, boxes[i]);
        pages[i].addPageContents(pdf.newStream("q\n"), true);
        // The form is called after Q, with the page's starting graphics state restored, and last,
        // so it lies on top. The leading line break keeps Q apart from the page's final token.
        pages[i].addPageContents(pdf.newStream("\nQ\n" + placed + "\n"), false);
    }
}

}  // namespace

}  // namespace tovra::PdfStructure

using tovra::PdfStructure::Outcome;

extern "C" Outcome tovra_pdf_structure(const fs::path& file, const fs::path& temporary,
                                       const tovra::PdfFields::PdfFinishing& finishing,
                                       const tovra::PrintOptions::MarginPoints& margins) {
    using namespace tovra::PdfStructure;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    std::vector<QPDFPageObjectHelper> pages;
    try {
        pdf.processFile(file.c_str());
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    } catch (const std::exception&) {
        return Outcome::unreadable;
    }
    Drawn drawn;
    try {
        auto markers = takeMarkerLinks(pages);
        // The markers found in the file come first, so for a heading number present in both lists
        // the file's mark is the one used.
        markers.insert(markers.end(), finishing.markers.begin(), finishing.markers.end());
        setAttributes(pdf, finishing.metadata);
        buildOutline(pdf, pages, finishing.headings, headingMarks(markers));
        addLinks(pdf, pages, markers);
        if (!finishing.header.empty() || !finishing.footer.empty())
            stamp(pdf, drawn, pages, finishing.header, finishing.footer, margins);
        QPDFWriter writer(pdf, temporary.c_str());
        writer.write();
    } catch (const std::exception&) {
        return Outcome::unwritten;
    }
    return Outcome::finished;
}

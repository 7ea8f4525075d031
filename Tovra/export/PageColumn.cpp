// PageColumn.cpp
#include "export/PageColumn.hpp"

#include <gdkmm/memorytexture.h>
#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "export/PopplerLibrary.hpp"

namespace tovra {

// Draws the pages of a document in one column and renders a page only when it is in view.
// setDocument() stores the page sizes in points, and the scale and the page tops are worked out
// from these and the width each time, so measuring, drawing and scrolling share one layout. A
// scroll for which the adjustment is still too short waits in pending_ and is tried again from an
// idle callback after the next allocation. Textures are cached by page number until the document
// or the width in device pixels changes.
PageColumn::PageColumn(Glib::RefPtr<Gtk::Adjustment> vertical)
    : Glib::ObjectBase("TovraPageColumn"), vertical_(std::move(vertical)) {
    set_overflow(Gtk::Overflow::HIDDEN);
    // Pages that scroll into view are drawn then.
    scrolled_ = vertical_->signal_value_changed().connect([this] { queue_draw(); });
}

// Both handlers capture this object, and the adjustment and the main loop can outlive it.
PageColumn::~PageColumn() {
    scrolled_.disconnect();
    idle_.disconnect();
    if (document_) g_object_unref(document_);
}

void PageColumn::setDocument(PopplerDocument* document) {
    // The new reference is taken before the old one is dropped, so passing the document already
    // shown does not free it.
    if (document) g_object_ref(document);
    if (document_) g_object_unref(document_);
    document_ = document;
    sizes_.clear();
    textures_.clear();
    const int count = document_ ? poppler().document_get_n_pages(document_) : 0;
    for (int i = 0; i < count; ++i) {
        double width = 0, height = 0;
        if (PopplerPage* page = poppler().document_get_page(document_, i)) {
            poppler().page_get_size(page, &width, &height);
            g_object_unref(page);
        }
        // A page that cannot be opened still gets an entry, 1 by 1, so indexes keep matching page
        // numbers and no later division is by zero.
        sizes_.emplace_back(std::max(width, 1.0), std::max(height, 1.0));
    }
    // A waiting scroll was meant for the previous document's pages.
    pending_.reset();
    queue_resize();
    queue_draw();
}

// The widest page fills the width less a gap on either side, and narrower pages keep their
// proportion to it. With a widest page of 600 points, a width of 1224 gives (1224 - 24) / 600 = 2.
// The lower bound keeps the scale above zero in very narrow columns.
double PageColumn::scaleAt(int width) const {
    double widest = 1;
    for (const auto& size : sizes_) widest = std::max(widest, size.first);
    return std::max(1.0, double(width - 2 * kGap)) / widest;
}

// Rounds each height just as snapshot_vfunc() does, or scroll positions would drift from the drawn
// pages. Two pages of 800 points at scale 1 start at 12 and 824; asking for page 2, one past the
// end, gives the full height of 1636.
double PageColumn::top(int page, int width) const {
    const double scale = scaleAt(width);
    double y = kGap;
    for (int i = 0; i < page && i < pageCount(); ++i) y += std::round(sizes_[i].second * scale) + kGap;
    return y;
}

double PageColumn::height(int width) const { return sizes_.empty() ? 0 : top(pageCount(), width); }

Gtk::SizeRequestMode PageColumn::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void PageColumn::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                               int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = 2 * kGap + 100;
        natural = 600;
        return;
    }
    // A negative size means that no width is given, so the natural width of 600 is assumed.
    // Minimum and natural are equal because the pages cannot be squeezed.
    minimum = natural = int(std::ceil(height(forSize < 0 ? 600 : forSize)));
}

void PageColumn::size_allocate_vfunc(int width, int, int) {
    laidOutWidth_ = width;
    // The scrolled window has taken the new height by now; the scroll goes after the layout.
    if (pending_ && !idle_.connected())
        idle_ = Glib::signal_idle().connect([this] {
            applyPending();
            return false;
        });
}

void PageColumn::applyPending() {
    if (!pending_ || laidOutWidth_ <= 0 || pending_->page >= pageCount()) return pending_.reset();
    // Until the scrolled window knows the whole column, the value would be cut short.
    if (vertical_->get_upper() + 1 < height(laidOutWidth_)) return;
    const auto& size = sizes_[pending_->page];
    // The place counts up from the page's bottom edge, the scroll down from its top. On a page of
    // 800 points at scale 2, a y of 600 lands (800 - 600) * 2 = 400 pixels below the page's top.
    const double y = std::clamp(pending_->y, 0.0, size.second);
    // The very top of the first page scrolls to 0, which keeps the gap above it in view.
    if (pending_->page == 0 && y >= size.second) vertical_->set_value(0);
    else vertical_->set_value(top(pending_->page, laidOutWidth_) + (size.second - y) * scaleAt(laidOutWidth_));
    pending_.reset();
}

void PageColumn::goTo(Place place) {
    pending_ = place;
    applyPending();
    // A request still waiting needs another allocation, since size_allocate_vfunc() is what
    // schedules the retry.
    if (pending_) queue_allocate();
}

std::optional<PageColumn::Place> PageColumn::place() const {
    if (sizes_.empty() || laidOutWidth_ <= 0) return std::nullopt;
    const double value = vertical_->get_value();
    int page = 0;
    // The gap above a page counts as part of that page. With tops at 12 and 824, a scroll of 812
    // is already page 1, and the bound at zero below makes its place the full page height.
    for (int i = 1; i < pageCount(); ++i)
        if (top(i, laidOutWidth_) - kGap <= value + 0.5) page = i;
    const double scale = scaleAt(laidOutWidth_);
    const double height = sizes_[page].second;
    const double below = std::max(0.0, value - top(page, laidOutWidth_)) / scale;
    return Place{page, std::clamp(height - below, 0.0, height)};
}

Glib::RefPtr<Gdk::Texture> PageColumn::texture(int page, int pixelWidth, int pixelHeight) {
    // The cache does not compare sizes; it relies on snapshot_vfunc() emptying it when the width
    // changes.
    if (const auto found = textures_.find(page); found != textures_.end()) return found->second;
    PopplerPage* source = poppler().document_get_page(document_, page);
    if (!source || pixelWidth <= 0 || pixelHeight <= 0) {
        if (source) g_object_unref(source);
        return {};
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    cairo_t* cr = cairo_create(surface);
    // The new surface is transparent, and a PDF page need not paint its own background.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Each axis has its own factor because the pixel sizes were rounded separately; the page then
    // fills the surface exactly.
    cairo_scale(cr, pixelWidth / sizes_[page].first, pixelHeight / sizes_[page].second);
    poppler().page_render(source, cr);
    cairo_destroy(cr);
    g_object_unref(source);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The bytes are copied here, so the surface can be destroyed right after. The flush before it
    // completes any drawing still pending.
    auto bytes = Glib::Bytes::create(cairo_image_surface_get_data(surface), gsize(stride) * pixelHeight);
    cairo_surface_destroy(surface);
    // Cairo's ARGB32 is premultiplied B, G, R, A in memory on little-endian machines: GDK's default.
    auto texture = Gdk::MemoryTexture::create(pixelWidth, pixelHeight, Gdk::MemoryTexture::DEFAULT_FORMAT, bytes,
                                              gsize(stride));
    textures_[page] = texture;
    return texture;
}

void PageColumn::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const int width = get_width();
    if (sizes_.empty() || width <= 0) return;
    const int factor = get_scale_factor();
    // Compares device pixels, so a move to a screen with another scale factor also renders the
    // pages anew.
    if (texturesWidth_ != width * factor) {
        textures_.clear();
        texturesWidth_ = width * factor;
    }
    const double scale = scaleAt(width);
    const double from = vertical_->get_value();
    const double page = vertical_->get_page_size();
    // Without a page size from the adjustment, everything down to the column's end counts as in
    // view.
    const double to = page > 0 ? from + page : height(width);
    double y = kGap;
    for (int i = 0; i < pageCount(); ++i) {
        const double w = std::round(sizes_[i].first * scale);
        const double h = std::round(sizes_[i].second * scale);
        if (y < to && y + h > from) {
            const Gdk::Rectangle box(int((width - w) / 2), int(y), int(w), int(h));
            Gdk::RGBA white("white");
            snapshot->append_color(white, box);
            if (const auto made = texture(i, int(w) * factor, int(h) * factor)) snapshot->append_texture(made, box);
        }
        y += h + kGap;
    }
}

}  // namespace tovra

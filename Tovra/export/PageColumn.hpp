// PageColumn.hpp - the pages of a PDF one below the other, each as wide as the column, rendered
// by poppler into textures when they come into view. It goes into a scrolled window, whose
// vertical adjustment says what is in view.
#pragma once

#include <gtkmm/adjustment.h>
#include <gtkmm/widget.h>

#include <map>
#include <optional>
#include <vector>

typedef struct _PopplerDocument PopplerDocument;

namespace tovra {

/// Main thread only.
class PageColumn final : public Gtk::Widget {
public:
    /// Space around and between the pages, in pixels.
    static constexpr int kGap = 12;

    struct Place {
        int page = 0;
        /// Points from the page's bottom edge.
        double y = 0;
    };

    explicit PageColumn(Glib::RefPtr<Gtk::Adjustment> vertical);
    ~PageColumn() override;

    /// Shows `document` (a reference is taken; null shows nothing) from its top.
    void setDocument(PopplerDocument* document);
    int pageCount() const noexcept { return int(sizes_.size()); }
    /// The height of page `page` in points; 0 for a page that is not there.
    double pageHeight(int page) const noexcept {
        return page >= 0 && page < pageCount() ? sizes_[std::size_t(page)].second : 0;
    }
    /// The place at the top of the view; none without pages or before the first layout.
    std::optional<Place> place() const;
    /// Scrolls so that `place` is at the top of the view, once the pages are laid out.
    void goTo(Place place);
    /// Whether no scroll waits for a layout.
    bool settled() const noexcept { return !pending_ && laidOutWidth_ > 0; }
    /// How many pages have a texture now.
    std::size_t rendered() const noexcept { return textures_.size(); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    /// The scale from points to pixels at `width`, and the tops of the pages.
    double scaleAt(int width) const;
    double top(int page, int width) const;
    double height(int width) const;
    Glib::RefPtr<Gdk::Texture> texture(int page, int pixelWidth, int pixelHeight);
    void applyPending();

    Glib::RefPtr<Gtk::Adjustment> vertical_;
    PopplerDocument* document_ = nullptr;
    /// Each page's size in points.
    std::vector<std::pair<double, double>> sizes_;
    std::map<int, Glib::RefPtr<Gdk::Texture>> textures_;
    int texturesWidth_ = 0;
    int laidOutWidth_ = 0;
    std::optional<Place> pending_;
    sigc::connection scrolled_;
    sigc::connection idle_;
};

}  // namespace tovra

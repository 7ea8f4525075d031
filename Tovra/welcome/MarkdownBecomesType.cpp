// MarkdownBecomesType.cpp
#include "welcome/MarkdownBecomesType.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "welcome/Paper.hpp"

namespace tovra {

namespace {

// Draws three sample lines that cross-fade between Markdown source and formatted text. The
// constructor builds each line as a grid with two labels in one cell, both holding finished Pango
// markup, and fits them to the frame. After that just a CSS class on the grid changes, and the
// style sheet does the fading. With animations, turn() changes the lines in order and books its
// own next run with the opposite form, so the loop lasts as long as its timers.
constexpr std::string_view kMark = "**";

// Returns views into the caller's text, cut at the marks, which are dropped. Pieces at odd
// positions lie between marks: "Your notes stay **plain text**." gives "Your notes stay ", "plain
// text" and ".". A text that begins with a mark yields an empty first piece, which keeps that
// parity.
std::vector<std::string_view> pieces(std::string_view text) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto at = text.find(kMark);
        if (at == std::string_view::npos) break;
        out.push_back(text.substr(0, at));
        text.remove_prefix(at + kMark.size());
    }
    out.push_back(text);
    return out;
}

std::string vermilion(std::string_view markup) {
    return "<span foreground=\"" + Paper::vermilion().hex() + "\">" + std::string(markup) + "</span>";
}

// The markup goes in as it is, so it has to be escaped already. fit() searches for the size
// written here, so both formats have to change together.
std::string sized(const char* family, double pixels, const std::string& markup) {
    char size[32];
    std::snprintf(size, sizeof size, "%.1f", pixels);
    return std::string("<span font_desc=\"") + family + " " + size + "px\">" + markup + "</span>";
}

struct Sample {
    std::string source;
    std::string type;
    const char* family;
    double pixels;
};

}  // namespace

// Escape a text once: a second pass would turn "&amp;" into "&amp;amp;". UTF-8 sequences pass
// through byte by byte.
std::string MarkdownBecomesType::escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string MarkdownBecomesType::marked(std::string_view text) {
    std::string out;
    const auto parts = pieces(text);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i % 2 == 0)
            out += escaped(parts[i]);
        else
            out += vermilion(kMark) + escaped(parts[i]) + vermilion(kMark);
    }
    return out;
}

std::string MarkdownBecomesType::bold(std::string_view text) {
    std::string out;
    const auto parts = pieces(text);
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += i % 2 == 0 ? escaped(parts[i]) : "<b>" + escaped(parts[i]) + "</b>";
    return out;
}

MarkdownBecomesType::MarkdownBecomesType(Scheduler& scheduler, bool animations) : scheduler_(scheduler) {
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    box_->set_size_request(kWidth, kHeight);
    box_->set_halign(Gtk::Align::CENTER);
    box_->add_css_class("tovra-paper-ink");
    setAccessibleLabel(*box_, Localization::title("Markdown’s marks becoming formatted text"));
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    column->set_valign(Gtk::Align::CENTER);
    column->set_vexpand(true);
    column->set_halign(Gtk::Align::FILL);
    box_->append(*column);

    const std::string title = escaped(Localization::title("Field Notes"));
    // Left unescaped, unlike its neighbours, because marked() and bold() escape each piece
    // themselves.
    const std::string plain = Localization::title("Your notes stay **plain text**.");
    const std::string task = escaped(Localization::title("Send the draft"));
    const Sample samples[kLines] = {
        {vermilion("# ") + title, "<b>" + title + "</b>", "serif", 34},
        {marked(plain), bold(plain), "serif", 21},
        {vermilion("- [x] ") + task, Localization::format("%@ %@", {"\u2611", "<s>" + task + "</s>"}), "serif", 21},
    };
    for (int i = 0; i < kLines; ++i) {
        auto& line = lines_[std::size_t(i)];
        auto* grid = Gtk::make_managed<Gtk::Grid>();
        grid->add_css_class("tovra-mbt-line");
        grid->set_halign(Gtk::Align::FILL);
        line.row = grid;
        line.source = Gtk::make_managed<Gtk::Label>();
        line.type = Gtk::make_managed<Gtk::Label>();
        for (auto* label : {line.source, line.type}) {
            label->add_css_class("tovra-mbt-layer");
            label->set_xalign(0);
            label->set_halign(Gtk::Align::START);
            label->set_single_line_mode(true);
            label->set_ellipsize(Pango::EllipsizeMode::END);
            label->set_hexpand(true);
            // Both labels share cell 0,0, so they lie on top of each other and the row keeps the
            // taller one's height in either form.
            grid->attach(*label, 0, 0);
        }
        line.source->add_css_class("tovra-mbt-source");
        line.type->add_css_class("tovra-mbt-typeset");
        line.source->set_markup(sized("monospace", 18, samples[i].source));
        line.type->set_markup(sized(samples[i].family, samples[i].pixels, samples[i].type));
        // Must follow set_markup, since fit() measures the label's own markup, and must get the
        // size that markup was built with.
        fit(line, *line.source, 18);
        fit(line, *line.type, int(samples[i].pixels));
        column->append(*grid);
    }

    if (!animations) {
        // Reduced motion: the typeset form, once, for good.
        for (int i = 0; i < kLines; ++i) setLine(i, true);
        return;
    }
    // The lines start without the "typeset" class, so the source form gets its full time before
    // the first turn.
    loop_ = ScopedTimer(scheduler_.after(kSourceShown, [this] { turn(true); }));
}

MarkdownBecomesType::~MarkdownBecomesType() = default;

Gtk::Widget& MarkdownBecomesType::widget() { return *box_; }

void MarkdownBecomesType::fit(Line& line, Gtk::Label& label, int pixels) {
    // The frame less the layers' 6-px shift; a label wider than that shrinks, down to the least.
    const int room = kWidth - 12;
    // This layout has no width limit, so it gives the length of the uncut line. With 508 px of
    // room, a 635-px line gets scale 0.8, and 34 px becomes 27.2; a 1016-px line would need 0.5,
    // stops at 0.6, and the label's ellipsis cuts the rest.
    const auto layout = label.create_pango_layout("");
    layout->set_markup(label.get_label());
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    if (width <= room) return;
    const double scale = std::max(kMinimumScale, double(room) / width);
    // Source and typeset labels are fitted apart; the line reports the smaller scale of the two.
    line.scale = std::min(line.scale, scale);
    std::string markup = label.get_label();
    char from[32], to[32];
    std::snprintf(from, sizeof from, " %d.0px\"", pixels);
    std::snprintf(to, sizeof to, " %.1fpx\"", pixels * scale);
    if (const auto at = markup.find(from); at != std::string::npos) markup.replace(at, std::strlen(from), to);
    label.set_markup(markup);
}

void MarkdownBecomesType::turn(bool typeset) {
    typeset_ = typeset;
    for (int i = 0; i < kLines; ++i) {
        if (i == 0) {
            setLine(0, typeset);
            continue;
        }
        stagger_[std::size_t(i)] =
            ScopedTimer(scheduler_.after(kStagger * i, [this, i, typeset] { setLine(i, typeset); }));
    }
    // The stay counts from the start of this turn, not from the last line's change: 3200 ms
    // typeset, then 1800 ms source.
    loop_ = ScopedTimer(scheduler_.after(typeset ? kTypesetShown : kSourceShown, [this, typeset] { turn(!typeset); }));
}

void MarkdownBecomesType::setLine(int index, bool typeset) {
    auto& line = lines_[std::size_t(index)];
    // Changes at once, while the fade started by the class still runs.
    line.typeset = typeset;
    if (typeset)
        line.row->add_css_class("typeset");
    else
        line.row->remove_css_class("typeset");
}

}  // namespace tovra

// EditorController+Statistics.cpp - the statistics popover: counts of the document and of the
// selection, computed once per opening from the mirrored text, with the page's word counts
// first.
#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/Statistics.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {

// Where the popover hangs when it does not come from the toolbar: near the editor's left side.
constexpr int kPopoverInset = 70;

/// The part of `text` (UTF-8) between the UTF-16 offsets `from` and `to`; nothing when `to` lies
/// beyond the text.
std::optional<std::string> utf16Slice(const std::string& text, std::uint64_t from, std::uint64_t to) {
    // Walks the text once, counting UTF-16 units and noting the byte offsets where `from` and `to`
    // are reached. In "a", an emoji and "b", units 1 to 3 give bytes 1 to 5, the emoji alone.
    std::uint64_t units = 0;
    std::optional<std::size_t> start, end;
    const char* p = text.c_str();
    const char* const stop = p + text.size();
    while (true) {
        // Uses >= because a step may add two units: an offset inside a pair moves forward to the
        // next character.
        if (!start && units >= from) start = static_cast<std::size_t>(p - text.c_str());
        if (units >= to) {
            end = static_cast<std::size_t>(p - text.c_str());
            break;
        }
        // Checked after `to`, so a range that ends exactly at the end of the text is still found.
        if (p >= stop) break;
        const gunichar c = g_utf8_get_char_validated(p, stop - p);
        // A malformed or cut-off sequence counts as one unit, so the walk goes on past it.
        units += c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2) && c >= 0x10000 ? 2 : 1;
        p = g_utf8_find_next_char(p, stop);
        if (!p) p = stop;
    }
    if (!start || !end) return std::nullopt;
    return text.substr(*start, *end - *start);
}

/// A word count the page reported: a number of 0 or more.
std::optional<std::int64_t> pageWords(const nlohmann::json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    // The fraction is dropped, so 2.9 counts as 2 words.
    const auto words = static_cast<std::int64_t>(value->get<double>());
    return words >= 0 ? std::optional(words) : std::nullopt;
}

// The grid takes ownership of the managed label when it is attached. Only values get the numeric
// style; headers and row titles go without.
Gtk::Label* cell(const std::string& text, bool value) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_halign(Gtk::Align::END);
    if (value) label->add_css_class("numeric");
    return label;
}

}  // namespace

void EditorController::showStatistics(bool fromToolbar) {
    const auto document = doc_.lock();
    if (!document || !window_ || !pane_) return;
    // The toolbar button opens and closes it.
    if (fromToolbar && statsPopover_ && statsPopover_->get_visible()) {
        statsPopover_->popdown();
        return;
    }
    // The old popover is taken off its parent before a new one is built, so each opening shows
    // fresh counts. The pointer is cleared because the parent's hold on the widget ends here.
    if (statsPopover_) {
        statsPopover_->popdown();
        statsPopover_->unparent();
        statsPopover_ = nullptr;
    }

    // One copy serves both columns, so the whole and the selection are counted from the same text.
    const std::string text = document->mirror()->text();
    // A selection made backwards has its head before its anchor: anchor 9 and head 4 give 4 to 9.
    const auto from = std::min(selection_.anchor, selection_.head);
    const auto to = std::max(selection_.anchor, selection_.head);
    std::optional<std::string> selected;
    // An empty selection, or one the page state does not mark as in the mirror, leaves out the
    // second column, as does a range beyond the text.
    if (from < to && document->pageState().selectionInMirror) selected = utf16Slice(text, from, to);

    // The key is tested first, since indexing a missing key in a mutable JSON object would insert
    // it.
    const nlohmann::json* words = counts_.is_object() && counts_.contains("words") ? &counts_["words"] : nullptr;
    const nlohmann::json* selectedWords = nullptr;
    if (counts_.is_object() && counts_.contains("selected") && counts_["selected"].is_object() &&
        counts_["selected"].contains("words"))
        selectedWords = &counts_["selected"]["words"];
    const Statistics whole(text, pageWords(words));
    const std::optional<Statistics> part =
        selected ? std::optional<Statistics>(Statistics(*selected, pageWords(selectedWords))) : std::nullopt;

    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(6);
    grid->set_column_spacing(16);
    grid->set_margin_top(14);
    grid->set_margin_bottom(14);
    grid->set_margin_start(18);
    grid->set_margin_end(18);
    int row = 0;
    if (part) {
        // Headers appear only beside a selection. They start at column 1 because column 0 holds
        // the row titles.
        for (const auto& [column, title] : {std::pair{1, "Document"}, {2, "Selection"}}) {
            auto* header = cell(Localization::title(title), false);
            header->add_css_class("caption-heading");
            header->add_css_class("dim-label");
            grid->attach(*header, column, row);
        }
        ++row;
    }
    using Field = std::int64_t Statistics::*;
    // Pointers to members let one loop read the same field from the document's counts and from the
    // selection's.
    const std::pair<const char*, Field> rows[] = {{"Words:", &Statistics::words},
                                                  {"Characters:", &Statistics::characters},
                                                  {"Characters without spaces:", &Statistics::nonSpace},
                                                  {"Paragraphs:", &Statistics::paragraphs},
                                                  {"Lines:", &Statistics::lines}};
    for (const auto& [title, field] : rows) {
        grid->attach(*cell(Localization::title(title), false), 0, row);
        grid->attach(*cell(Statistics::number(whole.*field), true), 1, row);
        if (part) grid->attach(*cell(Statistics::number((*part).*field), true), 2, row);
        ++row;
    }
    // Stands outside the loop because it is worked out from the word count, not read from a field.
    grid->attach(*cell(Localization::title("Reading time:"), false), 0, row);
    grid->attach(*cell(Statistics::readingTime(whole.words), true), 1, row);
    if (part) grid->attach(*cell(Statistics::readingTime(part->words), true), 2, row);

    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_child(*grid);
    // A click outside closes the popover but leaves it on its parent, so statsPopover_ can point
    // to a hidden one.
    popover->set_autohide(true);
    // Null when the call did not come from the toolbar, or when the toolbar or its item is absent;
    // the popover then hangs from the pane.
    Gtk::Widget* anchor = fromToolbar && window_->toolbar() ? window_->toolbar()->item("statistics") : nullptr;
    if (anchor) {
        popover->set_parent(*anchor);
    } else {
        popover->set_parent(pane_->widget());
        // A rectangle of one pixel at the pane's top edge, in the pane's own coordinates.
        popover->set_pointing_to(Gdk::Rectangle(kPopoverInset, 0, 1, 1));
        popover->set_position(Gtk::PositionType::BOTTOM);
    }
    // Kept so the next call can close this popover and take it off its parent.
    statsPopover_ = popover;
    popover->popup();
}

Gtk::Popover* EditorController::statisticsPopover() const {
    // A closed popover stays in statsPopover_ until the next opening, so visibility is tested too.
    return statsPopover_ && statsPopover_->get_visible() ? statsPopover_ : nullptr;
}

}  // namespace tovra

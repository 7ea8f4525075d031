// StatisticsFeature.cpp - the statistics popover: counts of the document and of the selection,
// computed once per opening from the mirrored text, with the page's word counts first.
#include "statistics/StatisticsFeature.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "document/PageSync.hpp"
#include "editor/CommandRules.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/PopoverHost.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "shell/Localization.hpp"
#include "statistics/Statistics.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {
// Where the popover hangs when it does not come from the toolbar: near the editor's left side.
constexpr int kPopoverInset = 70;

/// The part of `text` (UTF-8) between the UTF-16 offsets `from` and `to`; nothing when `to` lies
/// beyond the text.
std::optional<std::string> utf16Slice(const std::string& text, std::uint64_t from, std::uint64_t to) {
    // Walks the text once, counting UTF-16 units while p moves over bytes. In "😀 the cat" the
    // offsets 3 to 6 become bytes 5 to 8, "the". An offset inside a surrogate pair moves on to the
    // next character.
    std::uint64_t units = 0;
    std::optional<std::size_t> start, end;
    const char* p = text.c_str();
    const char* const stop = p + text.size();
    while (true) {
        if (!start && units >= from) start = static_cast<std::size_t>(p - text.c_str());
        // Tested before the end of the text is, so that a range reaching exactly to the last unit
        // still gets its end.
        if (units >= to) {
            end = static_cast<std::size_t>(p - text.c_str());
            break;
        }
        if (p >= stop) break;
        const gunichar c = g_utf8_get_char_validated(p, stop - p);
        // A malformed sequence counts as one unit; characters from U+10000 up take two.
        units += c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2) && c >= 0x10000 ? 2 : 1;
        p = g_utf8_find_next_char(p, stop);
        // GLib returns null when no further character starts before the end.
        if (!p) p = stop;
    }
    if (!start || !end) return std::nullopt;
    return text.substr(*start, *end - *start);
}

/// A word count the page reported: a number of 0 or more.
std::optional<std::int64_t> pageWords(const nlohmann::json* value) {
    // With no usable number the result is empty, which makes Statistics count the words itself.
    if (!value || !value->is_number()) return std::nullopt;
    // Read as a double so that whole and fractional JSON numbers both work; the fraction is cut
    // off.
    const auto words = static_cast<std::int64_t>(value->get<double>());
    return words >= 0 ? std::optional(words) : std::nullopt;
}

Gtk::Label* cell(const std::string& text, bool value) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_halign(Gtk::Align::END);
    if (value) label->add_css_class("numeric");
    return label;
}

bool statisticsAttached(const CommandFacts& f) { return f.attached; }

// The menu's item shows the statistics, the toolbar's button shows or hides them.
constexpr ActionRule kStatisticsRules[] = {{"showStatistics", statisticsAttached},
                                           {"toggleStatistics", statisticsAttached}};

}  // namespace

StatisticsFeature::StatisticsFeature(WindowContext& context) : WindowFeature(context) {}

// The popover must be unparented by hand, and GTK must not keep the address of a member that is
// about to go.
StatisticsFeature::~StatisticsFeature() { dropPopover(); }

std::shared_ptr<WindowFeature> makeStatistics(WindowContext& context) {
    return std::make_shared<StatisticsFeature>(context);
}

void StatisticsFeature::install(WindowKinds&, Gio::ActionMap& actions) {
    actions_ = &actions;
    const auto weak = weakFrom(this);
    // The action map outlives the feature, so the handlers hold a weak reference and do nothing
    // once the feature is gone.
    actions.add_action("showStatistics", [weak] {
        if (const auto self = weak.lock()) self->showStatistics(false);
    });
    // The toolbar's button.
    actions.add_action("toggleStatistics", [weak] {
        if (const auto self = weak.lock()) self->showStatistics(true);
    });
}

void StatisticsFeature::validate(const CommandFacts& facts) {
    // Before install there is no action map, and nothing to enable.
    if (actions_) applyRules(*actions_, kStatisticsRules, facts);
}

std::span<const ActionRule> StatisticsFeature::rules() { return kStatisticsRules; }

void StatisticsFeature::dropPopover() {
    // The member is null already when the popover went with its parent, and then there is nothing
    // left to undo.
    auto* popover = std::exchange(statsPopover_, nullptr);
    if (!popover) return;
    // Must come before unparent, which can drop the last reference, and must name the same address
    // that was registered in showStatistics.
    g_object_remove_weak_pointer(G_OBJECT(popover->gobj()), reinterpret_cast<gpointer*>(&statsPopover_));
    popover->popdown();
    popover->unparent();
}

void StatisticsFeature::showStatistics(bool fromToolbar) {
    const auto document = context().document();
    auto* window = context().gtkWindow();
    auto* pane = context().editorPane();
    // Without a document, a window or an editor pane the command does nothing.
    if (!document || !window || !pane) return;
    // The toolbar button opens and closes it.
    if (fromToolbar && statsPopover_ && statsPopover_->get_visible()) {
        statsPopover_->popdown();
        return;
    }
    // Each opening builds a new popover, so the counts are those of the moment it opened. The old
    // one may be merely hidden and still hang from its parent.
    dropPopover();

    const std::string text = document->mirror()->text();
    const auto selection = context().facts().selection();
    // A selection made backwards has its head before its anchor.
    const auto from = std::min(selection.anchor, selection.head);
    const auto to = std::max(selection.anchor, selection.head);
    std::optional<std::string> selected;
    // An empty selection, an unset selectionInMirror or a range beyond the mirrored text leaves
    // this empty, and the popover then shows the document's column alone.
    if (from < to && document->pageState().selectionInMirror) selected = utf16Slice(text, from, to);

    const nlohmann::json& counts = context().facts().counts();
    // The keys are looked for first because operator[] on a const JSON object must not be given a
    // missing key.
    const nlohmann::json* words = counts.is_object() && counts.contains("words") ? &counts["words"] : nullptr;
    const nlohmann::json* selectedWords = nullptr;
    if (counts.is_object() && counts.contains("selected") && counts["selected"].is_object() &&
        counts["selected"].contains("words"))
        selectedWords = &counts["selected"]["words"];
    // The page's word count wins when there is one; the other counts are always made here from the
    // mirrored text.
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
        // Column 0 holds the row titles, so the headers stand over columns 1 and 2.
        for (const auto& [column, title] : {std::pair{1, "Document"}, {2, "Selection"}}) {
            auto* header = cell(Localization::title(title), false);
            header->add_css_class("caption-heading");
            header->add_css_class("dim-label");
            grid->attach(*header, column, row);
        }
        ++row;
    }
    using Field = std::int64_t Statistics::*;
    // Pointers to members let one loop read the same field from the document's and the selection's
    // counts. A further count needs only another entry here.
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
    grid->attach(*cell(Localization::title("Reading time:"), false), 0, row);
    // Based on the same word count as the first row, so the two agree even when the page supplied
    // it.
    grid->attach(*cell(Statistics::readingTime(whole.words), true), 1, row);
    if (part) grid->attach(*cell(Statistics::readingTime(part->words), true), 2, row);

    auto* popover = Gtk::make_managed<Gtk::Popover>();
    popover->set_child(*grid);
    popover->set_autohide(true);
    // Null for the menu's command, and also when the toolbar has no statistics item; the popover
    // then hangs from the editor pane.
    Gtk::Widget* anchor = fromToolbar ? context().popovers().toolbarItem("statistics") : nullptr;
    if (anchor) {
        popover->set_parent(*anchor);
    } else {
        popover->set_parent(pane->widget());
        // A rectangle of one pixel at the pane's top edge, with the popover opening below it.
        popover->set_pointing_to(Gdk::Rectangle(kPopoverInset, 0, 1, 1));
        popover->set_position(Gtk::PositionType::BOTTOM);
    }
    statsPopover_ = popover;
    // If the anchor is destroyed and takes the popover along, GTK sets the member to null, so
    // dropPopover and statisticsPopover never touch a dead widget.
    g_object_add_weak_pointer(G_OBJECT(popover->gobj()), reinterpret_cast<gpointer*>(&statsPopover_));
    popover->popup();
    // Closed with the window's other popovers when the page changes hands.
    context().popovers().holdPopover(PopoverSlot::statistics, *popover);
}

Gtk::Popover* StatisticsFeature::statisticsPopover() const {
    // A click outside only hides the popover, and the member stays set until the next opening;
    // visibility therefore decides.
    return statsPopover_ && statsPopover_->get_visible() ? statsPopover_ : nullptr;
}

}  // namespace tovra

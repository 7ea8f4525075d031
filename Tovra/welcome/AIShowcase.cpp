// AIShowcase.cpp
#include "welcome/AIShowcase.hpp"

#include <glib/gi18n.h>
#include <gtkmm.h>

#include "ai/AIActionItem.hpp"
#include "document/Regex.hpp"
#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "welcome/FitRow.hpp"
#include "welcome/MarkdownBecomesType.hpp"
#include "welcome/PaperBand.hpp"

namespace tovra {

namespace {

using Demo = AIShowcase::Demo;

// Shows sample AI actions on a paper page, with chips to pick one and a note that counts the
// actions. A sample text holds its old and new wording at once, and rendered() turns it into Pango
// markup for either or both. The state is in shown_, answered_, taken_ and chosen_, and render()
// rebuilds the whole page from it after each change. Left alone, two timers take turns: one brings
// the answer, the next moves on to another demo. choose() and decide() set chosen_, which ends
// that rotation for good.
constexpr const char* kProofread = "We meet on Tuesday to [-discus-]{+discuss+} the [-the -]plan for March.";
constexpr const char* kMeeting = "The meeting moves to Friday at ten.";
constexpr const char* kSteps = "Write a draft, send it for review, then publish it.";
constexpr const char* kReview[] = {"The beta starts [-in May-]{+on 4 May+}.",
                                   "Every tester gets [-a-]{+an+} invite and a short guide."};

/// A key of the string tables whose English text is not the key itself.
std::string keyed(const char* key, const char* english) {
    std::string text = Localization::title(key);
    // A lookup that gives back the key counts as untranslated: "demo.language" then becomes
    // "Spanish".
    return text == key ? english : text;
}

/// `text` with "%lld" replaced by `n`.
std::string counted(std::string text, long long n) {
    // Replaces the first placeholder only; 4 is the length of "%lld". A translation without it
    // comes back unchanged, as the text is never used as a printf format.
    if (const auto at = text.find("%lld"); at != std::string::npos) text.replace(at, 4, std::to_string(n));
    return text;
}

// gettext picks the form by `n`, and only then is the number put in, so that languages with
// several plural forms work. `n` must not be negative, as it is cast to an unsigned type.
std::string plural(const char* singular, const char* plural, long long n) {
    return counted(g_dngettext(Localization::kDomain, singular, plural, gulong(n)), n);
}

// What becomes of the marks: plain keeps deletions and drops insertions, after does the opposite,
// marked keeps both and styles them. "[-a-]{+an+}" gives "a", "an", or both side by side.
enum class Rendering { plain, after, marked };

// Copies the text between the marks and decides for each mark what to add; `at` is the first byte
// not yet handled. In "Every tester gets [-a-]{+an+} invite" the first mark starts at 18 and is 5
// long, so `at` becomes 23; the second starts right there with 6, so `at` becomes 29 and the rest
// follows from " invite".
std::string rendered(std::string_view text, Rendering rendering) {
    // Group 1: deleted text, group 2: inserted text, both as short as they can be.
    static const Regex mark("\\[-(.*?)-\\]|\\{\\+(.*?)\\+\\}");
    // Each piece is escaped by itself, before the spans are added. Escaping the finished string
    // would turn the spans into visible text.
    const auto escape = [](std::string_view piece) { return MarkdownBecomesType::escaped(piece); };
    std::string out;
    std::size_t at = 0;
    for (const auto& groups : mark.captures(text)) {
        // Each group is an offset and a length, not a start and an end.
        const auto& whole = *groups[0];
        out += escape(text.substr(at, whole.first - at));
        at = whole.first + whole.second;
        // A match sets just one of the two groups, so the other has to be tested for before it is
        // read.
        if (groups.size() > 1 && groups[1]) {
            const auto deleted = escape(text.substr(groups[1]->first, groups[1]->second));
            if (rendering == Rendering::plain) out += deleted;
            if (rendering == Rendering::marked)
                out += "<span strikethrough=\"true\" fgalpha=\"55%\" background=\"#e01b24\" bgalpha=\"14%\">" + deleted +
                       "</span>";
        } else if (groups.size() > 2 && groups[2]) {
            const auto inserted = escape(text.substr(groups[2]->first, groups[2]->second));
            if (rendering == Rendering::after) out += inserted;
            if (rendering == Rendering::marked)
                out += "<span background=\"#2ec27e\" bgalpha=\"18%\" underline=\"single\" underline_color=\"#2ec27e\">" +
                       inserted + "</span>";
        }
    }
    // The text after the last mark, or the whole text if it has none.
    return out + escape(text.substr(at));
}

Gtk::Label& markupLabel(const std::string& markup) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    // Takes markup, so callers must pass text that is escaped already, unlike small(), which shows
    // its text literally.
    label->set_markup(markup);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // A line the width of the page before it wraps.
    label->set_max_width_chars(60);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    return *label;
}

Gtk::Label& small(const std::string& text, const char* style) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class(style);
    label->add_css_class("dim-label");
    label->set_xalign(0);
    return *label;
}

// Goes through the widgets depth first, so the texts come in page order, button titles included. A
// hidden widget is skipped with all it contains. Text in a selection box gets brackets, which only
// works while the label is a direct child of that box, as selected() builds it.
void collect(Gtk::Widget& widget, std::vector<std::string>& out) {
    if (!widget.get_visible() || !widget.get_child_visible()) return;
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
        const bool selection = widget.get_parent() && widget.get_parent()->has_css_class("tovra-showcase-selection");
        const std::string text = label->get_text();
        out.push_back(selection ? "[" + text + "]" : text);
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) collect(*child, out);
}

// Compares with the title as displayed, so a caller has to pass the translated text. The first
// match in depth-first order wins; null if there is none.
Gtk::Button* findButton(Gtk::Widget& widget, const std::string& title) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget); button && std::string(button->get_label()) == title)
        return button;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findButton(*child, title)) return found;
    return nullptr;
}

}  // namespace

AIShowcase::AIShowcase(Scheduler& scheduler, bool animations) : scheduler_(scheduler), animations_(animations) {
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    page_->add_css_class("tovra-showcase-page");
    page_->add_css_class("tovra-paper-ink");
    // A minimum size, so the page does not shrink when a demo has little to show.
    page_->set_size_request(kPageWidth, kPageHeight);
    page_->set_valign(Gtk::Align::START);
    page_->set_overflow(Gtk::Overflow::HIDDEN);

    // The chips twice: in the callout font with a little space, and tighter for a narrow window.
    std::array<Gtk::Box*, 2> rows{};
    // Each demo gets two buttons, one in each row, because a widget can have only one parent. Both
    // are kept under the demo's index so that render() can mark them together.
    for (int form = 0; form < 2; ++form) {
        rows[form] = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, form == 0 ? 2 : 0);
        rows[form]->add_css_class("tovra-showcase-chips");
        if (form == 1) rows[form]->add_css_class("tight");
        for (std::size_t i = 0; i < kDemos.size(); ++i) {
            auto* chip = Gtk::make_managed<Gtk::Button>(name(kDemos[i]));
            chip->add_css_class("tovra-showcase-chip");
            chip->add_css_class("tovra-paper-ink");
            chip->signal_clicked().connect([this, demo = kDemos[i]] { choose(demo); });
            rows[form]->append(*chip);
            (form == 0 ? roomy_ : tight_)[i] = chip;
        }
    }
    chips_ = Gtk::make_managed<FitRow>(*rows[0], *rows[1]);
    chips_->set_halign(Gtk::Align::FILL);

    auto* show = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 14);
    show->append(*page_);
    show->append(*chips_);
    PaperBand band(Localization::title("AI Actions"),
                   Localization::title("Select text and press Shift+Ctrl+R. You see each change before it goes into the document."),
                   show);
    root_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    root_->append(band.widget());
    // The number comes from the list of actions itself, so the note follows when that list
    // changes.
    count_ = &small(plural("Tovra comes with %lld action, and you can write your own.",
                           "Tovra comes with %lld actions, and you can write your own.",
                           static_cast<long long>(AIActionItem::shownNames().size())),
                    "tovra-welcome-note");
    count_->set_xalign(0.5);
    count_->set_margin_bottom(8);
    root_->append(*count_);
    // Has to come last: play() renders at once, which needs page_ and both sets of chips.
    play();
}

AIShowcase::~AIShowcase() = default;

Gtk::Widget& AIShowcase::widget() { return *root_; }

std::string AIShowcase::name(Demo demo) {
    switch (demo) {
        case Demo::proofread: return Localization::title("Proofread");
        case Demo::translate: return Localization::title("Translate");
        case Demo::diagram: return Localization::title("Make Diagram");
        case Demo::review: return Localization::title("Review Whole Document");
    }
    return {};
}

std::string AIShowcase::plain(std::string_view text) { return rendered(text, Rendering::plain); }
std::string AIShowcase::after(std::string_view text) { return rendered(text, Rendering::after); }
std::string AIShowcase::marked(std::string_view text) { return rendered(text, Rendering::marked); }

// Starts the shown demo from its beginning. Both timers are cancelled first, or an answer still
// pending for the previous demo would appear too early in this one.
void AIShowcase::play() {
    answer_.cancel();
    advance_.cancel();
    taken_.reset();
    // Without animations the answer is there from the start and no timer is set, so the demos do
    // not move on by themselves either.
    answered_ = !animations_;
    render(true);
    if (!animations_) return;
    answer_ = ScopedTimer(scheduler_.after(kAnswer, [this] {
        answered_ = true;
        render(false);
        // After a click the answer still comes, but the next demo is no longer scheduled.
        if (chosen_) return;
        advance_ = ScopedTimer(scheduler_.after(kStay, [this] {
            if (chosen_) return;
            // Uses the enum value as an index, so the demos must stand in kDemos in the order of
            // their values. The modulo leads from the last back to the first.
            const auto at = std::size_t(shown_);
            shown_ = kDemos[(at + 1) % kDemos.size()];
            // Runs inside the callback of advance_, the timer that play() cancels, so cancelling a
            // timer while it fires has to be allowed.
            play();
        }));
    }));
}

// A click on the demo already shown only ends the rotation: a decision stays, and an answer still
// on its way arrives as planned. Another demo starts afresh.
void AIShowcase::choose(Demo demo) {
    chosen_ = true;
    advance_.cancel();
    if (demo == shown_) return render(false);
    shown_ = demo;
    play();
}

// Called by the buttons on the page, which exist only once the answer is there, so answer_ has
// nothing left to cancel. render() removes the clicked button from the page, so nothing after it
// may use that button.
void AIShowcase::decide(bool take) {
    chosen_ = true;
    advance_.cancel();
    taken_ = take;
    render(false);
}

Gtk::Widget& AIShowcase::selected(const std::string& markup) {
    auto* box = Gtk::make_managed<Gtk::Box>();
    // collect() looks for this class on the label's parent, so the name and the nesting belong
    // together.
    box->add_css_class("tovra-showcase-selection");
    if (answered_) box->add_css_class("answered");
    box->set_halign(Gtk::Align::START);
    box->append(markupLabel(markup));
    return *box;
}

Gtk::Button& AIShowcase::makePageButton(const std::string& title, bool prominent, bool take) {
    auto* button = Gtk::make_managed<Gtk::Button>(title);
    button->add_css_class("tovra-showcase-button");
    button->add_css_class(prominent ? "prominent" : "tovra-paper-ink");
    button->signal_clicked().connect([this, take] { decide(take); });
    return *button;
}

// `content` must not have a parent yet, as the card takes it in. `take` is the title of the button
// that accepts; Discard is the same for all cards.
Gtk::Widget& AIShowcase::proposal(Gtk::Widget& content, const std::string& take) {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    card->add_css_class("tovra-showcase-card");
    auto* heading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* dot = Gtk::make_managed<Gtk::Box>();
    dot->add_css_class("tovra-showcase-dot");
    dot->set_valign(Gtk::Align::CENTER);
    heading->append(*dot);
    const std::string title = shown_ == Demo::translate
                                  ? Localization::format("Translate to %@", {keyed("demo.language", "Spanish")})
                                  : name(shown_);
    heading->append(small(title, "tovra-showcase-heading"));
    card->append(*heading);
    card->append(content);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    buttons->set_halign(Gtk::Align::END);
    buttons->append(makePageButton(Localization::title("Discard"), false, false));
    buttons->append(makePageButton(take, true, true));
    card->append(*buttons);
    return *card;
}

Gtk::Widget& AIShowcase::diagram() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_halign(Gtk::Align::CENTER);
    bool first = true;
    // An arrow goes before each step but the first, so three steps get two arrows.
    for (const char* step : {"Draft", "Review", "Publish"}) {
        if (!first) {
            auto* arrow = Gtk::make_managed<Gtk::Image>();
            arrow->set_from_icon_name("go-next-symbolic");
            arrow->add_css_class("dim-label");
            row->append(*arrow);
        }
        first = false;
        auto* box = Gtk::make_managed<Gtk::Label>(Localization::title(step));
        box->add_css_class("tovra-showcase-step");
        row->append(*box);
    }
    return *row;
}

Gtk::Widget& AIShowcase::review() {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* title = Gtk::make_managed<Gtk::Label>("Launch Plan");
    title->add_css_class("tovra-showcase-review-title");
    title->set_xalign(0);
    column->append(*title);
    // Three states: accepted shows the new wording, answered but undecided shows both, and
    // otherwise the old wording stands, before the answer as well as after Revert All. The first
    // line reads "The beta starts on 4 May." once it is accepted.
    for (const char* line : kReview)
        column->append(markupLabel(taken_ == true ? after(line) : answered_ && !taken_ ? marked(line) : plain(line)));
    if (answered_ && !taken_) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        row->add_css_class("tovra-showcase-fade");
        row->set_margin_top(6);
        // The 2 is the number of replacements in kReview, a deletion and its insertion counting as
        // one. It has to be changed along with those lines.
        auto& changes = small(plural("%lld suggested change", "%lld suggested changes", 2), "tovra-showcase-caption");
        changes.set_hexpand(true);
        row->append(changes);
        row->append(makePageButton(Localization::title("Revert All"), false, false));
        row->append(makePageButton(Localization::title("Keep All"), true, true));
        column->append(*row);
    }
    return *column;
}

// Builds the page anew instead of updating it, so a pointer to a widget on the page, such as one
// from pageButton(), must not be kept across a call.
void AIShowcase::render(bool entering) {
    while (auto* child = page_->get_first_child()) page_->remove(*child);
    // taken_ has three states, and `!taken_` asks whether it is unset, not whether it is false.
    // After Discard it holds false: the card is gone, yet `taken_ == true` does not hold.
    const bool card = answered_ && !taken_;
    std::vector<Gtk::Widget*> rows;
    switch (shown_) {
        case Demo::proofread:
            rows.push_back(taken_ == true ? &markupLabel(after(kProofread)) : &selected(plain(kProofread)));
            if (card) rows.push_back(&proposal(markupLabel(marked(kProofread)), Localization::title("Replace")));
            break;
        case Demo::translate:
            rows.push_back(taken_ == true
                               ? &markupLabel(MarkdownBecomesType::escaped(
                                     keyed("demo.translated", "La reunión pasa al viernes a las diez.")))
                               : &selected(MarkdownBecomesType::escaped(kMeeting)));
            if (card)
                rows.push_back(&proposal(markupLabel(MarkdownBecomesType::escaped(
                                             keyed("demo.translated", "La reunión pasa al viernes a las diez."))),
                                         Localization::title("Replace")));
            break;
        case Demo::diagram:
            // Any decision, Discard included, removes the selection here, while proofreading and
            // translating keep it after Discard. The sentence itself stays in each case, as the
            // diagram is added below and replaces nothing.
            rows.push_back(taken_ ? &markupLabel(MarkdownBecomesType::escaped(kSteps))
                                  : &selected(MarkdownBecomesType::escaped(kSteps)));
            if (taken_ == true) {
                auto& shown = diagram();
                shown.add_css_class("tovra-showcase-fade");
                rows.push_back(&shown);
            }
            if (card) rows.push_back(&proposal(diagram(), Localization::title("Insert Below")));
            break;
        case Demo::review: rows.push_back(&review()); break;
    }
    if (taken_ == true) {
        auto& caption = small(Localization::title("Edit ▸ Undo takes it back."), "tovra-showcase-caption");
        caption.add_css_class("tovra-showcase-fade");
        rows.push_back(&caption);
    }
    for (auto* row : rows) {
        // Only play() passes true, so a demo enters with this style when it starts, but not again
        // when its answer or a decision redraws it.
        if (entering) row->add_css_class("tovra-showcase-enter");
        page_->append(*row);
    }
    setAccessibleLabel(*page_, Localization::format("An example of %@", {name(shown_)}));
    // Updates the chips of both rows, so the right one is marked whichever row the window has
    // space for.
    for (std::size_t i = 0; i < kDemos.size(); ++i)
        for (auto* chip : {roomy_[i], tight_[i]}) {
            const bool current = kDemos[i] == shown_;
            if (current)
                chip->add_css_class("shown");
            else
                chip->remove_css_class("shown");
            // The style class alone says nothing to a screen reader, hence the state as well. The
            // -1 ends the list of states and must stay.
            gtk_accessible_update_state(GTK_ACCESSIBLE(chip->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, current, -1);
        }
}

std::vector<std::string> AIShowcase::pageTexts() const {
    std::vector<std::string> out;
    collect(*page_, out);
    return out;
}

Gtk::Button* AIShowcase::pageButton(const std::string& title) const { return findButton(*page_, title); }

// Gives the chip of the roomy row, even while the tight one is displayed.
Gtk::Button& AIShowcase::chip(Demo demo) const { return *roomy_[std::size_t(demo)]; }

bool AIShowcase::tightChips() const { return chips_->tight(); }

}  // namespace tovra

// WelcomeView.cpp
#include "welcome/WelcomeView.hpp"

#include <gtkmm.h>

#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "welcome/AIShowcase.hpp"
#include "welcome/MarkdownBecomesType.hpp"
#include "welcome/PaperBand.hpp"
#include "welcome/WelcomeBar.hpp"
#include "welcome/WelcomeProvider.hpp"
#include "welcome/WelcomeSetup.hpp"

namespace tovra {

namespace {

using Step = WelcomeModel::Step;

// Each pass replaces the first "%lld" still left, so the values go in by position: 2 and 5 give
// "Step 2 of 5". A translation must keep that order, the position before the count. Where a
// placeholder is absent, its value is left out and the rest of the text stands.
std::string stepLabel(int at, int count) {
    std::string text = Localization::title("Step %lld of %lld");
    for (const int value : {at, count})
        if (const auto found = text.find("%lld"); found != std::string::npos) text.replace(found, 4, std::to_string(value));
    return text;
}

// The character limit caps the label's natural width, so a long text grows downward instead of
// widening the window. WORD_CHAR lets a word too long for its line break inside. The label is
// managed: the container it is appended to takes it over.
Gtk::Label& wrapped(const std::string& text, int chars) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_max_width_chars(chars);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::FILL);
    return *label;
}

/// A symbol, the tip's title and its text under it.
Gtk::Widget& tip(Gtk::Widget& symbol, const std::string& title, const std::string& text) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_valign(Gtk::Align::START);
    row->set_hexpand(true);
    symbol.add_css_class("tovra-welcome-tint");
    // Symbols narrower than this still take up 26 pixels, so the "</>" label and the 20 pixel
    // folder icon leave their texts the same indent.
    symbol.set_size_request(26, -1);
    symbol.set_valign(Gtk::Align::START);
    row->append(symbol);
    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    words->set_hexpand(true);
    auto* heading = Gtk::make_managed<Gtk::Label>(title);
    heading->set_xalign(0);
    heading->add_css_class("tovra-welcome-tip-title");
    words->append(*heading);
    auto& body = wrapped(text, 24);
    body.add_css_class("dim-label");
    words->append(body);
    row->append(*words);
    // The row speaks for its parts: title and text are read as one phrase, with the full stop as
    // the pause between them.
    setAccessibleLabel(*row, title + ". " + text);
    return *row;
}

/// One line of the report card: what a report carries or leaves out.
Gtk::Widget& item(bool included, const std::string& text) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(included ? "emblem-ok-symbolic" : "process-stop-symbolic");
    icon->add_css_class(included ? "tovra-paper-ink" : "tovra-paper-vermilion");
    row->append(*icon);
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    if (!included) label->add_css_class("dim-label");
    row->append(*label);
    // By sight only the icon and the dimmed text tell the two kinds apart; the spoken label has to
    // say it in words.
    setAccessibleLabel(*row, Localization::format(included ? "Included: %@" : "Not included: %@", {text}));
    return *row;
}

// What a report carries stands above the divider, what it leaves out below. The texts are promises
// to the user, so a change to a report's contents has to be matched here.
Gtk::Widget& reportCard() {
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 9);
    card->add_css_class("tovra-report-card");
    card->set_size_request(330, -1);
    card->set_halign(Gtk::Align::CENTER);
    card->append(item(true, Localization::title("Tovra’s and the system’s versions")));
    card->append(item(true, Localization::title("Where in Tovra’s code it stopped")));
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->set_margin_top(2);
    divider->set_margin_bottom(2);
    card->append(*divider);
    card->append(item(false, Localization::title("Your documents and their names")));
    card->append(item(false, Localization::title("Your name and IP address")));
    return *card;
}

}  // namespace

// Builds the frame that stays for the view's whole life, the stack for the pages and the bar under
// it. The pages themselves come and go in refresh(), which also fills in the main button's label,
// the dots and the visibility of the buttons.
WelcomeView::WelcomeView(std::shared_ptr<WelcomeModel> model, Scheduler& scheduler, bool animations)
    : model_(std::move(model)), scheduler_(scheduler), animations_(animations) {
    root_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    root_->add_css_class("tovra-welcome");
    root_->set_size_request(kWidth, kMinimumHeight);

    stack_ = Gtk::make_managed<Gtk::Stack>();
    // Pages change at once. refresh() takes the old page out straight after showing the new one,
    // which leaves no time for a transition between them.
    stack_->set_transition_type(Gtk::StackTransitionType::NONE);
    stack_->set_vexpand(true);
    stack_->set_valign(Gtk::Align::FILL);
    root_->append(*stack_);

    auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    bar->set_margin_top(20);
    bar->set_margin_bottom(20);
    bar->set_margin_start(20);
    bar->set_margin_end(20);
    back_ = Gtk::make_managed<Gtk::Button>(Localization::title("Back"));
    // The buttons change nothing in the view directly: the model moves, its changed signal runs
    // refresh(), and that brings the view into line. A step changed from elsewhere takes the same
    // way.
    back_->signal_clicked().connect([this] { model_->back(); });
    bar->append(*back_);
    dots_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    dots_->set_valign(Gtk::Align::CENTER);
    bar->append(*dots_);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    bar->append(*space);
    later_ = Gtk::make_managed<Gtk::Button>(Localization::title("Set Up Later"));
    later_->set_margin_end(8);
    later_->signal_clicked().connect([this] { model_->later(); });
    bar->append(*later_);
    main_ = Gtk::make_managed<Gtk::Button>();
    main_->add_css_class("tovra-welcome-main");
    main_->add_css_class("suggested-action");
    main_->signal_clicked().connect([this] { model_->next(); });
    bar->append(*main_);
    root_->append(*bar);

    // Connected after the widgets exist, since refresh() uses them without checking for null. The
    // call that follows makes the first page, without waiting for a change in the model.
    changes_ = model_->changed().connect([this] { refresh(); });
    refresh();
}

// The model is shared and can outlive the view. Without this, its next change would call refresh()
// on a destroyed object.
WelcomeView::~WelcomeView() { changes_.disconnect(); }

Gtk::Widget& WelcomeView::widget() { return *root_; }

// Runs at each change of the model, so it has to bear being called when nothing visible differs.
// The bar is set anew each time; the page is replaced only when the step changed, or typing on a
// page would lose its fields.
void WelcomeView::refresh() {
    const auto bar = WelcomeBar::of(*model_);
    back_->set_visible(bar.back);
    later_->set_visible(bar.later);
    main_->set_label(Localization::title(bar.main.c_str()));
    main_->set_sensitive(bar.mainEnabled);

    while (auto* dot = dots_->get_first_child()) dots_->remove(*dot);
    dots_->set_visible(bar.dots > 0);
    // The gap keeps the dots off the Back button. When that is hidden, they start at the bar's
    // edge.
    dots_->set_margin_start(bar.back ? 12 : 0);
    for (int i = 0; i < bar.dots; ++i) {
        auto* dot = Gtk::make_managed<Gtk::Box>();
        dot->add_css_class("tovra-welcome-dot");
        if (i == bar.dot) dot->add_css_class("current");
        dot->set_valign(Gtk::Align::CENTER);
        dots_->append(*dot);
    }
    // The dot's index counts from zero and the spoken step from one: index 2 of four steps reads
    // "Step 3 of 4". The total is taken from the model's steps, because the bar's dot count can be
    // zero.
    setAccessibleLabel(*dots_, stepLabel(bar.dot + 1, int(model_->steps().size())));

    // A page that is left goes with its state: coming back starts it afresh.
    const Step step = model_->current();
    // shown_ starts out as the welcome step, so comparing steps alone would miss the first page;
    // built_ forces that one.
    if (!built_ || step != shown_) {
        built_ = true;
        // Noted before the page is built: should building it change the model, the refresh that
        // follows finds the step already shown and does not build a second page.
        shown_ = step;
        auto* old = page_;
        // The objects behind the old page go first, while its widgets still hang in the stack.
        // makePage() then fills at most one of these members, so the accessors for the other pages
        // return null.
        animation_.reset();
        provider_.reset();
        setup_.reset();
        showcase_.reset();
        // The checkbox belongs to the old page's widgets. The pointer must be cleared before they
        // are removed, or the last line of this method would use a dead widget.
        sendReports_ = nullptr;
        page_ = makePage(step);
        // The new page is in place and visible before the old one leaves, so the stack is not left
        // without a page in between.
        stack_->add(*page_);
        stack_->set_visible_child(*page_);
        if (old) stack_->remove(*old);
        // Comes after the page has joined the stack: a widget can take the keyboard only inside a
        // window's tree.
        if (setup_) setup_->focus();
        // Indexed by the step's number, so these names must keep the order of the Step values and
        // grow with them.
        static const char* const names[] = {"welcome", "ai", "provider", "setup", "crash"};
        g_debug("welcome: the %s page", names[int(step)]);
    }
    // Carries a change made in the model over to the checkbox. The comparison stops the round
    // trip: set_active() emits toggled, whose handler writes to the model again.
    if (sendReports_ && sendReports_->get_active() != *model_->sendReports()) sendReports_->set_active(*model_->sendReports());
}

// The provider, set-up and AI pages are objects of their own, kept in members for as long as their
// widgets show. The other two are plain boxes built here. The return after the switch covers a
// value outside the enumeration.
Gtk::Widget* WelcomeView::makePage(Step step) {
    switch (step) {
        case Step::welcome: return welcomePage();
        case Step::crash: return crashPage();
        case Step::provider:
            provider_ = std::make_unique<WelcomeProvider>(model_);
            return &provider_->widget();
        case Step::setup:
            setup_ = std::make_unique<WelcomeSetup>(model_);
            return &setup_->widget();
        case Step::ai:
            showcase_ = std::make_unique<AIShowcase>(scheduler_, animations_);
            return &showcase_->widget();
    }
    return welcomePage();
}

Gtk::Widget* WelcomeView::welcomePage() {
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 22);
    // Kept in a member because it has to go on working after this method returns; refresh() drops
    // it when the step changes. The band is a local, and only its widget stays in the page.
    animation_ = std::make_unique<MarkdownBecomesType>(scheduler_, animations_);
    PaperBand band(Localization::title("Welcome to Tovra"), Localization::title("Markdown, typeset as you write."),
                   &animation_->widget());
    page->append(band.widget());

    auto* tips = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 28);
    // Both tips get the same width, however much longer one text is in a translation.
    tips->set_homogeneous(true);
    tips->set_margin_start(44);
    tips->set_margin_end(44);
    tips->set_margin_bottom(8);
    auto* code = Gtk::make_managed<Gtk::Label>("</>");
    code->add_css_class("tovra-welcome-code");
    tips->append(tip(*code, Localization::title("Markdown source"),
                     Localization::title("Ctrl+/ switches between Markdown and formatted text.")));
    auto* folder = Gtk::make_managed<Gtk::Image>();
    folder->set_from_icon_name("folder-symbolic");
    folder->set_pixel_size(20);
    tips->append(tip(*folder, Localization::title("Your folders"),
                     Localization::title("File ▸ Open Folder… puts a folder’s notes in the sidebar.")));
    page->append(*tips);
    return page;
}

// The page's only input is the checkbox. It is tied to the model both ways: toggling writes to the
// model, and refresh() writes the model's value back.
Gtk::Widget* WelcomeView::crashPage() {
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 24);
    PaperBand band(Localization::title("Crash Reports"),
                   Localization::title("If Tovra crashes, a report tells the developer where in the code it happened."),
                   &reportCard());
    page->append(band.widget());

    auto* choice = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    choice->set_margin_start(48);
    choice->set_margin_end(48);
    choice->set_margin_bottom(8);
    sendReports_ = Gtk::make_managed<Gtk::CheckButton>(Localization::title("Send crash reports"));
    // Set before the handler is connected, so the starting value does not come back as a choice of
    // the user's.
    sendReports_->set_active(*model_->sendReports());
    // The box is captured by its own pointer, as sendReports_ is null once the page is left.
    // Writing only a differing value ends the exchange with refresh() after one round.
    sendReports_->signal_toggled().connect([this, box = sendReports_] {
        if (box->get_active() != *model_->sendReports()) model_->setSendReports(box->get_active());
    });
    choice->append(*sendReports_);
    auto& note = wrapped(Localization::title("Reports don’t include your documents or file names. You can change this "
                                             "in Settings\u00a0▸ General."),
                         60);
    note.add_css_class("dim-label");
    note.add_css_class("tovra-welcome-note");
    note.set_margin_start(20);
    choice->append(note);
    page->append(*choice);
    return page;
}

}  // namespace tovra

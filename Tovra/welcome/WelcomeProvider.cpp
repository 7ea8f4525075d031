// WelcomeProvider.cpp
#include "welcome/WelcomeProvider.hpp"

#include <gtkmm.h>

#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "welcome/PaperBand.hpp"
#include "welcome/ProviderFlow.hpp"
#include "welcome/ProviderTile.hpp"
#include "welcome/WelcomeModel.hpp"

namespace tovra {

namespace {

using Preset = AIProvider::Preset;

// Marks a widget as picked twice over: the CSS class changes its look, and the accessible state
// tells assistive technology the same thing, so the two must change together. update() calls this
// for rows and cards alike, and repeating it with the same value changes nothing.
void setSelected(Gtk::Widget& widget, bool selected) {
    if (selected)
        widget.add_css_class("chosen");
    else
        widget.remove_css_class("chosen");
    // The C call takes a variable list of state and value pairs, and the -1 ends it; without it
    // GTK would read past the last argument.
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
}

// Returns a managed label, so the container it is appended to owns it and nobody deletes it by
// hand.
Gtk::Label& heading(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("tovra-provider-heading");
    label->add_css_class("dim-label");
    label->set_xalign(0);
    label->set_margin_start(4);
    return *label;
}

}  // namespace

// Builds the page once. The cards are made here because the services are a fixed list, while the
// rows wait for the search and are made by fill(). The body reads model_, since the parameter is
// empty after the move.
WelcomeProvider::WelcomeProvider(std::shared_ptr<WelcomeModel> model) : model_(std::move(model)) {
    // Made before the band, which takes the flow's widget as its content.
    flow_ = std::make_unique<ProviderFlow>(model_);
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    PaperBand band(Localization::title("Choose an AI Provider"),
                   Localization::title("An AI tool already on this computer, or a service with your API key."),
                   &flow_->widget());
    page_->append(band.widget());

    auto* waiting = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    waiting->set_halign(Gtk::Align::CENTER);
    waiting->set_margin_top(40);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    waiting->append(*spinner);
    auto* looking = Gtk::make_managed<Gtk::Label>(Localization::title("Looking for AI tools on this computer…"));
    looking->add_css_class("dim-label");
    waiting->append(*looking);
    waiting_ = waiting;
    page_->append(*waiting);

    // Holds all that waits for the search: the found rows, the line for an empty result, and the
    // cards too. update() shows this box and hides the spinner row in the same pass, so one of the
    // two is visible at a time.
    list_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    list_->set_margin_start(40);
    list_->set_margin_end(40);
    list_->set_margin_bottom(4);
    found_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    found_->set_margin_bottom(4);
    list_->append(*found_);
    nothing_ = Gtk::make_managed<Gtk::Label>(Localization::title("No AI tools found on this computer."));
    nothing_->add_css_class("dim-label");
    nothing_->add_css_class("tovra-welcome-note");
    nothing_->set_xalign(0);
    nothing_->set_margin_start(4);
    nothing_->set_margin_bottom(4);
    list_->append(*nothing_);
    list_->append(heading(Localization::title("With an API Key")));
    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_column_homogeneous(true);
    grid->set_column_spacing(8);
    grid->set_row_spacing(8);
    int at = 0;
    for (const auto& preset : WelcomeModel::services()) {
        // Fills the grid row by row, three cards wide: the fifth preset has at = 4 and lands in
        // column 1, row 1.
        grid->attach(card(preset), at % 3, at / 3);
        ++at;
    }
    list_->append(*grid);
    page_->append(*list_);

    // Connected once every widget exists, because update() uses them all. The signal reports later
    // assignments only, so the first state is drawn by the direct call below.
    changes_ = model_->changed().connect([this] { update(); });
    update();
}

// The model is shared and can outlive the page, and the handler holds a bare `this`; left
// connected, the next change would call into a destroyed object.
WelcomeProvider::~WelcomeProvider() { changes_.disconnect(); }

Gtk::Widget& WelcomeProvider::widget() { return *page_; }

// Writes to the model only. The mark on the row or card follows when the model's changed signal
// runs update(), so a click and a choice made elsewhere take the same path.
void WelcomeProvider::choose(const std::string& id) {
    g_debug("welcome: chose %s", id.c_str());
    model_->setChoice(id);
}

// Names the tools that send text out; every other id gets the sentence about staying on this
// computer. A new tool that sends text to a service therefore needs its own branch here.
std::string WelcomeProvider::sends(std::string_view id) {
    if (id == "claude") return Localization::title("Uses your Claude plan. Sends the text to Anthropic.");
    if (id == "codex") return Localization::title("Uses your ChatGPT plan. Sends the text to OpenAI.");
    return Localization::title("Runs on this computer. The text stays here.");
}

std::string WelcomeProvider::shortName(const Preset& preset) {
    if (preset.id == "gemini") return "Gemini";
    if (preset.id == "custom") return Localization::title("Other Service");
    return preset.name;
}

// Builds one found entry and hands its check image back through `check`, so that update() can swap
// the icon later without searching the button's children.
Gtk::Button& WelcomeProvider::row(const std::string& id, Gtk::Image*& check) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("flat");
    button->add_css_class("tovra-provider-row");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    box->append(ProviderTile::make(id, 28));
    auto* words = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    words->set_hexpand(true);
    words->set_valign(Gtk::Align::CENTER);
    const std::string name = Preset::named(id).name;
    auto* title = Gtk::make_managed<Gtk::Label>(name);
    title->add_css_class("tovra-provider-name");
    title->set_xalign(0);
    words->append(*title);
    auto* sentence = Gtk::make_managed<Gtk::Label>(sends(id));
    sentence->add_css_class("dim-label");
    sentence->add_css_class("tovra-welcome-note");
    sentence->set_xalign(0);
    sentence->set_wrap(true);
    sentence->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    words->append(*sentence);
    box->append(*words);
    check = Gtk::make_managed<Gtk::Image>();
    check->set_pixel_size(20);
    check->add_css_class("tovra-provider-check");
    box->append(*check);
    button->set_child(*box);
    // Gives the button one spoken label made of the name and the sentence, joined as "name.
    // sentence".
    setAccessibleLabel(*button, name + ". " + sends(id));
    // The id is captured by value, since the reference belongs to the caller's list entry and may
    // not last as long as the button.
    button->signal_clicked().connect([this, id] { choose(id); });
    return *button;
}

Gtk::Button& WelcomeProvider::card(const Preset& preset) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("tovra-provider-card");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    box->append(ProviderTile::make(preset.id, 22));
    auto* name = Gtk::make_managed<Gtk::Label>(shortName(preset));
    name->set_ellipsize(Pango::EllipsizeMode::END);
    name->set_xalign(0);
    name->set_hexpand(true);
    box->append(*name);
    button->set_child(*box);
    setAccessibleLabel(*button, shortName(preset));
    button->signal_clicked().connect([this, id = preset.id] { choose(id); });
    // Cards have no check image, so the pointer stays null and only rows_ may be used with
    // `check`.
    cards_.push_back({preset.id, button, nullptr});
    return *button;
}

// Replaces all rows with those for `found`, in its order. An empty list leaves found_ without
// children, heading included.
void WelcomeProvider::fill(const std::vector<AIFound>& found) {
    while (auto* child = found_->get_first_child()) found_->remove(*child);
    // The old entries point at widgets that were just removed, and update() walks rows_ right
    // after this, so they must go as well.
    rows_.clear();
    if (found.empty()) return;
    found_->append(heading(Localization::title("On This Computer")));
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    group->add_css_class("tovra-provider-group");
    for (const auto& entry : found) {
        // rows_ grows at the end of each pass, so it is empty for the first entry only: three
        // entries get two dividers.
        if (!rows_.empty()) {
            auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
            divider->set_margin_start(52);
            group->append(*divider);
        }
        Choice choice{entry.id, nullptr, nullptr};
        choice.button = &row(entry.id, choice.check);
        group->append(*choice.button);
        rows_.push_back(choice);
    }
    found_->append(*group);
}

// Brings the page in line with the model and may run at any change. Rows are rebuilt only when the
// found list differs from the one last shown; the visibility and the marks are set every time.
void WelcomeProvider::update() {
    const auto& found = *model_->found();
    if (found != shownFound_) {
        shownFound_ = found;
        if (found) {
            fill(*found);
            g_debug("welcome: the provider page shows %s", found->empty() ? "no AI tools found" : "the AI tools found");
        }
    }
    // No value means the search has not answered, which differs from an empty list: the first
    // shows the spinner, the second shows nothing_ above the cards.
    waiting_->set_visible(!found);
    list_->set_visible(found.has_value());
    found_->set_visible(found && !found->empty());
    nothing_->set_visible(found && found->empty());
    const std::string& choice = *model_->choice();
    for (const auto& row : rows_) {
        // Compared by id, so a choice with no row or card, such as the initial "none", leaves
        // everything unmarked.
        const bool chosen = row.id == choice;
        setSelected(*row.button, chosen);
        row.check->set_from_icon_name(chosen ? "emblem-ok-symbolic" : "radio-symbolic");
        if (chosen)
            row.check->add_css_class("chosen");
        else
            row.check->remove_css_class("chosen");
    }
    for (const auto& card : cards_) setSelected(*card.button, card.id == choice);
}

}  // namespace tovra

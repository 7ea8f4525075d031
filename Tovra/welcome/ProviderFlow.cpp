// ProviderFlow.cpp
#include "welcome/ProviderFlow.hpp"

#include <gtkmm.h>

#include "ai/AIProvider.hpp"
#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "welcome/WelcomeModel.hpp"

namespace tovra {

namespace {

// Draws the text's way as one row, a document, a bar and a far end with a caption, and keeps it in
// step with the model. The constructor builds the widgets, subscribes to the model's single change
// signal and calls update() once; after that each change runs update() again. What the row says
// comes from the static functions local() and caption(), which work from the choice and the
// address alone. These two icon names also serve as the stack's page names, so shownSymbol()
// returns an icon name.
constexpr const char* kComputer = "computer-symbolic";
constexpr const char* kCloud = "weather-overcast-symbolic";

Gtk::Image& symbol(const char* name) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(name);
    image->set_pixel_size(22);
    return *image;
}

}  // namespace

ProviderFlow::ProviderFlow(std::shared_ptr<WelcomeModel> model) : model_(std::move(model)) {
    row_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    row_->add_css_class("tovra-provider-flow");
    row_->add_css_class("tovra-paper-ink");
    row_->set_halign(Gtk::Align::CENTER);
    row_->append(symbol("text-x-generic-symbolic"));
    bar_ = Gtk::make_managed<Gtk::Box>();
    bar_->add_css_class("tovra-provider-flow-bar");
    bar_->set_size_request(90, 2);
    bar_->set_valign(Gtk::Align::CENTER);
    row_->append(*bar_);
    // The far end changes with a crossfade; GTK skips it without animations.
    end_ = Gtk::make_managed<Gtk::Stack>();
    end_->set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    end_->set_transition_duration(200);
    end_->add(symbol(kComputer), kComputer);
    end_->add(symbol(kCloud), kCloud);
    row_->append(*end_);
    caption_ = Gtk::make_managed<Gtk::Label>();
    caption_->add_css_class("tovra-provider-flow-caption");
    caption_->set_single_line_mode(true);
    row_->append(*caption_);
    // The signal tells only of later assignments, so the first state needs the direct update()
    // call below.
    changes_ = model_->changed().connect([this] { update(); });
    update();
}

// The model is shared and may outlive this object, while the slot holds a plain `this`; it must be
// cut here.
ProviderFlow::~ProviderFlow() { changes_.disconnect(); }

Gtk::Widget& ProviderFlow::widget() { return *row_; }

bool ProviderFlow::local(std::string_view choice) {
    return choice == "lmstudio" || choice == "ollama" || choice == "apple";
}

std::string ProviderFlow::caption(std::string_view choice, const std::string& base) {
    if (local(choice)) return Localization::title("Stays on this computer");
    std::string to;
    if (choice == "codex")
        to = "OpenAI";
    else if (choice == "claude")
        to = "Anthropic";
    else if (choice == "custom") {
        // A custom address that yields no host, such as an empty one, gets the general wording
        // instead of a name.
        const auto host = AIProvider::host(base);
        if (!host) return Localization::title("Goes to the service");
        to = *host;
    } else
        to = AIProvider::Preset::named(choice).name;
    return Localization::format("Goes to %@", {to});
}

std::string ProviderFlow::shownCaption() const { return caption_->get_text(); }

std::string ProviderFlow::shownSymbol() const { return end_->get_visible_child_name(); }

bool ProviderFlow::drawn() const { return row_->has_css_class("shown"); }

void ProviderFlow::update() {
    const std::string& choice = *model_->choice();
    const bool none = choice == "none";
    if (none)
        bar_->add_css_class("none");
    else
        bar_->remove_css_class("none");
    end_->set_visible_child(local(choice) ? kComputer : kCloud);
    const std::string text = caption(choice, *model_->base());
    // The model signals every assignment, even of an equal value, so the label is touched only
    // when its text differs.
    if (std::string(caption_->get_text()) != text) caption_->set_text(text);
    // It keeps its place while it is not drawn.
    if (!none && model_->found()->has_value())
        row_->add_css_class("shown");
    else
        row_->remove_css_class("shown");
    setAccessibleLabel(*row_, text);
}

}  // namespace tovra

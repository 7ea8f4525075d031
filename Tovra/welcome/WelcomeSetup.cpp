// WelcomeSetup.cpp
#include "welcome/WelcomeSetup.hpp"

#include <gtkmm.h>

#include <map>

#include "platform/WeakClosure.hpp"
#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "welcome/PaperBand.hpp"
#include "welcome/ProviderFlow.hpp"
#include "welcome/ProviderTile.hpp"
#include "welcome/WelcomeModel.hpp"
#include "welcome/WelcomeProvider.hpp"

namespace tovra {

namespace {

using Preset = AIProvider::Preset;

/// A label and its control, on one row.
Gtk::Box& field(const std::string& label, Gtk::Widget& control) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->add_css_class("tovra-setup-field");
    auto* name = Gtk::make_managed<Gtk::Label>(label);
    // A minimum width of 90 lines the controls up in one column; a longer label still grows, and
    // -1 leaves the height to the text.
    name->set_size_request(90, -1);
    name->set_xalign(0);
    row->append(*name);
    control.set_hexpand(true);
    control.set_valign(Gtk::Align::CENTER);
    row->append(control);
    return *row;
}

// Returned by reference so that the caller can keep one and hide it, as the constructor does with
// the line between address and key.
Gtk::Separator& divider() {
    auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    line->set_margin_start(12);
    return *line;
}

/// A note: a symbol and a wrapping text in the smaller, secondary style.
Gtk::Box& note(const char* icon, const std::string& text, bool problem = false) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_margin_start(4);
    row->add_css_class("tovra-setup-note");
    if (problem) row->add_css_class("problem");
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon);
    // Keeps the symbol beside the first line when the text wraps onto several.
    image->set_valign(Gtk::Align::START);
    row->append(*image);
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->set_hexpand(true);
    // Caps the natural width, so a long sentence wraps instead of asking for a wider window.
    label->set_max_width_chars(60);
    row->append(*label);
    return *row;
}

}  // namespace

// Looks up where a service hands out its keys. An id outside the table gives no value, and
// updateNotes() then leaves the link out.
std::optional<std::string> WelcomeSetup::keyPage(std::string_view id) {
    // std::less<> lets the map be searched with the string_view itself, without building a
    // std::string for each lookup.
    static const std::map<std::string, std::string, std::less<>> pages{
        {"anthropic", "https://console.anthropic.com/settings/keys"},
        {"openai", "https://platform.openai.com/api-keys"},
        {"gemini", "https://aistudio.google.com/app/apikey"},
        {"openrouter", "https://openrouter.ai/settings/keys"},
        {"mistral", "https://console.mistral.ai/api-keys"}};
    const auto found = pages.find(id);
    if (found == pages.end()) return std::nullopt;
    return found->second;
}

// Builds the page for one provider. preset_ is taken from the model here and update() does not
// refresh it, so another choice needs a new page. Its initializer reads model_, so model_ has to
// be declared before it in the class.
WelcomeSetup::WelcomeSetup(std::shared_ptr<WelcomeModel> model)
    : model_(std::move(model)), preset_(model_->setup().value_or(Preset::named(*model_->choice()))) {
    flow_ = std::make_unique<ProviderFlow>(model_);
    const bool custom = preset_.id == "custom";
    const bool service = model_->service();

    auto* show = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 26);
    auto& tile = ProviderTile::make(preset_.id, 64);
    tile.add_css_class("tovra-provider-tile-large");
    show->append(tile);
    show->append(flow_->widget());
    PaperBand band(custom ? Localization::title("Set Up Another Service")
                          : Localization::format("Set Up %@", {WelcomeProvider::shortName(preset_)}),
                   custom    ? Localization::title("Any service that answers as OpenAI’s API does.")
                   : service ? Localization::title("Paste your API key, then choose a model.")
                             : Localization::title("Choose one of the models it has."),
                   show);
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    page_->append(band.widget());

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    column->set_margin_start(40);
    column->set_margin_end(40);
    column->set_margin_bottom(4);
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    group->add_css_class("tovra-provider-group");

    address_ = Gtk::make_managed<Gtk::Entry>();
    // A preset without an address of its own shows the example instead. Either is only a
    // placeholder; the entry's text comes from the model.
    address_->set_placeholder_text(preset_.base.empty() ? kExampleAddress : preset_.base);
    address_->set_input_purpose(Gtk::InputPurpose::URL);
    address_->set_text(*model_->base());
    address_->signal_changed().connect([this] {
        // Both tests are needed. updating_ drops the signals caused by update() itself: replacing
        // an entry's text can emit "changed" twice, once for the removal, and that passing empty
        // text would differ from the model and be stored as an edit. The comparison drops signals
        // that bring no new text.
        if (!updating_ && std::string(address_->get_text()) != *model_->base()) model_->setBase(address_->get_text());
    });
    addressRow_ = &field(Localization::title("Address"), *address_);
    group->append(*addressRow_);
    auto& between = divider();
    group->append(between);

    key_ = Gtk::make_managed<Gtk::PasswordEntry>();
    key_->set_show_peek_icon(true);
    key_->property_placeholder_text() = custom ? Localization::title("Optional") : Localization::title("Required");
    key_->set_text(*model_->key());
    key_->signal_changed().connect([this] {
        // Guarded like the address. When a new host makes the model drop the key, update() empties
        // this entry, and that must not come back as a typed key.
        if (!updating_ && std::string(key_->get_text()) != *model_->key()) model_->setKey(key_->get_text());
    });
    // Return in the key field goes on, as the main button does.
    connectWeak(key_->gobj(), "activate", std::weak_ptr<WelcomeModel>(model_),
                [](WelcomeModel& model, GtkPasswordEntry*) { model.next(); });
    keyRow_ = &field(Localization::title("API Key"), *key_);
    group->append(*keyRow_);
    // Three layouts come from two flags. The other service shows address, line and key; a named
    // service shows only the key; a server on this computer shows only the address. Hidden rows
    // still exist, so update() can write to both entries without checking.
    const bool addressShown = custom || !service;
    addressRow_->set_visible(addressShown);
    keyRow_->set_visible(service);
    between.set_visible(addressShown && service);
    group->append(divider());

    // The model row: a picker of the listed models, a listing under way, or a hint.
    auto* control = Gtk::make_managed<Gtk::Box>();
    picker_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The drop-down shows this string list, and updateModels() changes its contents in place, so
    // the widget itself is never replaced.
    listed_ = Gtk::StringList::create({});
    models_ = Gtk::make_managed<Gtk::DropDown>(listed_);
    models_->set_halign(Gtk::Align::START);
    models_->property_selected().signal_changed().connect([this] {
        const auto at = models_->get_selected();
        // With nothing selected the position is GTK_INVALID_LIST_POSITION, the largest guint, so
        // the range test covers that case too. updating_ matters because exchanging the list can
        // move the selection, which would otherwise be stored as the user's pick.
        if (updating_ || at >= listedModels_.size()) return;
        // The position is valid for both lists because listedModels_ and listed_ are always filled
        // together, in the same order.
        if (listedModels_[at] != *model_->model()) model_->setModel(listedModels_[at]);
    });
    picker_->append(*models_);
    // Sits inside picker_, so the tick appears only along with a listing that returned models.
    auto* connected = Gtk::make_managed<Gtk::Image>();
    connected->set_from_icon_name("emblem-ok-symbolic");
    connected->add_css_class("tovra-setup-connected");
    setAccessibleLabel(*connected, Localization::title("Connected"));
    picker_->append(*connected);
    control->append(*picker_);
    listing_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    listing_->append(*spinner);
    auto* listing = Gtk::make_managed<Gtk::Label>(Localization::title("Listing models…"));
    listing->add_css_class("dim-label");
    listing_->append(*listing);
    control->append(*listing_);
    hint_ = Gtk::make_managed<Gtk::Label>();
    hint_->add_css_class("dim-label");
    hint_->set_xalign(0);
    control->append(*hint_);
    group->append(field(Localization::title("Model"), *control));
    column->append(*group);

    notes_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    column->append(*notes_);
    page_->append(*column);

    // Connected last, because update() touches every widget built above. The call below then draws
    // what the model already holds, such as models listed before this page was made.
    changes_ = model_->changed().connect([this] { update(); });
    update();
    g_debug("welcome: setting up %s", preset_.id.c_str());
}

// The handler holds a bare `this` and the model can live longer than the page, so the connection
// has to end here.
WelcomeSetup::~WelcomeSetup() { changes_.disconnect(); }

Gtk::Widget& WelcomeSetup::widget() { return *page_; }

// Picks the first visible entry. One of the two is always shown: the address row is hidden only
// for a named service, and that is when the key row is visible.
void WelcomeSetup::focus() {
    if (addressRow_->get_visible())
        address_->grab_focus();
    else
        key_->grab_focus();
}

// Runs after every change in the model, including those this page's own entries cause. The entries
// and the picker are written while updating_ is set, so their handlers stay quiet; the notes write
// nothing back and need no guard.
void WelcomeSetup::update() {
    updating_ = true;
    // Only a change from elsewhere is written back: the cursor stays where the user types.
    if (std::string(address_->get_text()) != *model_->base()) address_->set_text(*model_->base());
    if (std::string(key_->get_text()) != *model_->key()) key_->set_text(*model_->key());
    // Must stay before updating_ is cleared, as it can change the drop-down's contents and
    // selection.
    updateModels();
    updating_ = false;
    updateNotes();
}

// Shows exactly one of the three parts of the model row. A list with entries wins even while a
// check runs; otherwise a running check shows the spinner, and with no check the hint is shown.
void WelcomeSetup::updateModels() {
    const auto& listed = *model_->models();
    const bool picker = listed && !listed->empty();
    picker_->set_visible(picker);
    listing_->set_visible(!picker && *model_->checking());
    hint_->set_visible(!picker && !*model_->checking());
    if (picker) {
        // Changes arrive with each edit, so the items are exchanged only when the list differs;
        // doing it every time would disturb the selection and an open picker.
        if (*listed != listedModels_) {
            listedModels_ = *listed;
            std::vector<Glib::ustring> names(listed->begin(), listed->end());
            // Replaces everything in one step: with 3 old and 5 new names it removes 3 from
            // position 0 and inserts 5.
            listed_->splice(0, listed_->get_n_items(), names);
            g_debug("welcome: %zu models listed", listedModels_.size());
        }
        const auto at = std::find(listedModels_.begin(), listedModels_.end(), *model_->model());
        // The third name gives index 2. A model that is not in the list gives the invalid
        // position, so the picker shows no selection instead of a model the user did not choose.
        const auto index = at == listedModels_.end() ? GTK_INVALID_LIST_POSITION : guint(at - listedModels_.begin());
        if (models_->get_selected() != index) models_->set_selected(index);
        return;
    }
    // A value here means the listing answered with an empty list; no value means there is no
    // answer to show yet.
    if (listed)
        hint_->set_text(Localization::title("No models"));
    else if (preset_.id != "custom")
        hint_->set_text(Localization::title("Listed once the key is checked"));
    else
        hint_->set_text(Localization::title("Listed once the address answers"));
}

// Rebuilds all notes from the model, in a fixed order: the problem, where the text or key goes,
// the billing, the link. Each early return ends the list for a kind of provider that has no
// further notes.
void WelcomeSetup::updateNotes() {
    while (auto* child = notes_->get_first_child()) notes_->remove(*child);
    // The old button was among the children just removed. Clearing the pointer first keeps it null
    // on every path that adds no new link.
    link_ = nullptr;
    const auto& problem = *model_->problem();
    if (problem) notes_->append(note("dialog-warning-symbolic", *problem, true));
    if (!model_->service()) {
        notes_->append(note("computer-symbolic", Localization::title("Runs on this computer. The text stays here.")));
        return;
    }
    const bool custom = preset_.id == "custom";
    // A named service is shown by its name. For the other service the host is read from the
    // address as it now stands, so the note follows the typing; until a host can be read, the
    // sentence refers to the address field.
    std::string keeps;
    if (!custom)
        keeps = Localization::format("Tovra keeps the key in your keyring and sends it only to %@.", {preset_.name});
    else if (const auto host = AIProvider::host(*model_->base()))
        keeps = Localization::format("Tovra keeps the key in your keyring and sends it only to %@.", {*host});
    else
        keeps = Localization::title("Tovra keeps the key in your keyring and sends it only to the address above.");
    notes_->append(note("changes-prevent-symbolic", keeps));
    // Nothing is known here about who runs a typed address, so there is no billing note and no key
    // page for it.
    if (custom) return;
    notes_->append(note("auth-smartcard-symbolic",
                        Localization::format("%@ bills for what you use, separately from any ChatGPT or Claude plan.",
                                             {preset_.name})));
    const auto page = keyPage(preset_.id);
    // The link is left out while a problem is shown, for a service without a known key page, and
    // when no host can be read from the page's address.
    if (problem || !page || !AIProvider::host(*page)) return;
    link_ = Gtk::make_managed<Gtk::LinkButton>(*page, Localization::format("Get an API key from %@", {preset_.name}));
    link_->set_halign(Gtk::Align::START);
    link_->set_margin_start(4);
    link_->add_css_class("tovra-welcome-note");
    notes_->append(*link_);
}

// Reads the state from the widgets, not the model. get_visible() is each widget's own flag, so the
// answer holds even when the page is not on screen. The first two results are fixed words; the
// third is the translated hint.
std::string WelcomeSetup::modelState() const {
    if (picker_->get_visible()) return "picker";
    if (listing_->get_visible()) return "listing";
    return hint_->get_text();
}

// Collects the notes' texts from top to bottom. For "anthropic" without a problem that is three:
// keyring, billing, link. With a problem it is also three, as the problem comes first and the link
// is gone.
std::vector<std::string> WelcomeSetup::notes() const {
    std::vector<std::string> out;
    for (auto* row = notes_->get_first_child(); row; row = row->get_next_sibling()) {
        // The link is a direct child of notes_, while the other notes are boxes with a label
        // inside. It is handled first and skipped below, so the inner loop never looks into the
        // button's own contents.
        if (auto* link = dynamic_cast<Gtk::LinkButton*>(row)) {
            out.push_back(link->get_label());
            continue;
        }
        for (auto* part = row->get_first_child(); part; part = part->get_next_sibling())
            if (auto* label = dynamic_cast<Gtk::Label*>(part)) out.push_back(label->get_text());
    }
    return out;
}

}  // namespace tovra

// AISettingsPane.cpp - the AI tab's widgets, kept in step with the model on each of its changes.
#include "aiactions/AISettingsPane.hpp"

#include <gtkmm.h>

#include <algorithm>

#include "ai/AIActionItem.hpp"
#include "ai/AIProvider.hpp"
#include "aiactions/AISettingsModel.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "ui/FileChooser.hpp"
#include "ui/GroupedForm.hpp"
#include "ui/StyleSheet.hpp"

namespace tovra {

namespace {

using Localization::title;

// The .warning and .ready rules colour the badge; refresh() puts at most one of them on it. They
// are equally specific, so if both were set, the later .ready rule would win. The shared class
// holds the shape: a radius far beyond the badge's height gives fully round ends.
constexpr const char* kPaneStyle = R"css(
.tovra-ai-title { font-weight: bold; }
.tovra-ai-badge { font-size: smaller; font-weight: 600; padding: 2px 7px; border-radius: 999px; }
.tovra-ai-badge.warning { color: #c45f00; background-color: alpha(#ff9500, 0.14); }
.tovra-ai-badge.ready { color: #1f8a3b; background-color: alpha(#34c759, 0.14); }
.tovra-ai-folders { min-height: 60px; }
)css";

void installPaneStyle() { addStyleSheet(kPaneStyle); }

// The label is managed, so the container it is appended to owns it; the returned reference is good
// for as long as the label stays in the tree. Alignment set here can be overridden by the caller,
// as buildProvider() does for the status text.
Gtk::Label& secondary(const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("dim-label");
    label->set_xalign(0);
    label->set_wrap(true);
    return *label;
}

/// A footer that changes with the provider: the form's own footers are fixed.
Gtk::Label& footer(Gtk::Box& section) {
    // The label is appended straight to the section's box, so it lands below whatever the section
    // already holds. Call this after the last row has been added. It starts empty; refresh() gives
    // it its text.
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->set_xalign(0);
    label->set_wrap(true);
    label->add_css_class("tovra-form-footer");
    section.append(*label);
    return *label;
}

// Writing to an editable replaces its content, moves the cursor and emits "changed". A keystroke
// goes to the model and comes back through refresh() with the same text, so skipping equal text
// keeps the cursor where the user is typing.
void setText(Gtk::Editable& editable, const std::string& text) {
    if (std::string(editable.get_text()) != text) editable.set_text(text);
}

}  // namespace

// The order of the steps matters: build() creates the widgets, and refresh() dereferences their
// pointers without a check, so neither the subscription nor the first refresh may come before it.
AISettingsPane::AISettingsPane(Defaults& defaults, AiServices& services, int width, Hooks hooks)
    : hooks_(std::move(hooks)), model_(AISettingsModel::make(defaults, services)),
      form_(std::make_unique<GroupedForm>(width)) {
    installPaneStyle();
    build();
    changes_ = model_->changed().connect([this] { refresh(); });
    auto& box = form_->widget();
    // Map and unmap come whenever the form is shown or hidden, not once per pane, so appear() and
    // disappear() may run many times in its life.
    box.signal_map().connect([this] { model_->appear(); });
    box.signal_unmap().connect([this] { model_->disappear(); });
    // Building emits nothing from the model, so the first values have to be fetched here.
    refresh();
}

// The model is shared and can outlive the pane, while the slot captures a bare `this`. Without the
// disconnect, a late change would call refresh() on a destroyed pane.
AISettingsPane::~AISettingsPane() { changes_.disconnect(); }

Gtk::Widget& AISettingsPane::widget() { return form_->widget(); }

void AISettingsPane::saveKey() { model_->saveKey(); }

// The order of these calls gives the order of the form's sections, and that of dependents_ with
// them.
void AISettingsPane::build() {
    buildIntro();
    buildProvider();
    buildFolders();
    buildActions();
}

void AISettingsPane::buildIntro() {
    // This section is not put in dependents_: the switch and the offer must stay usable while AI
    // is off, or it could not be turned on from here.
    auto& section = form_->addSection(
        {}, title("Text leaves this computer only when you choose an action, and only to the provider below."));

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->set_margin_top(4);
    row->set_margin_bottom(4);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    column->set_hexpand(true);
    column->set_valign(Gtk::Align::CENTER);
    auto* heading = Gtk::make_managed<Gtk::Label>(title("AI Actions"));
    heading->set_xalign(0);
    heading->add_css_class("tovra-ai-title");
    column->append(*heading);
    column->append(secondary(title("Proofread, translate or change selected text, and see each change before it goes in.")));
    row->append(*column);
    switch_ = Gtk::make_managed<Gtk::Switch>();
    switch_->set_valign(Gtk::Align::CENTER);
    // The label is not shown; a screen reader still reads it.
    setAccessibleLabel(*switch_, title("Use AI actions"));
    // The property changes for a click and for refresh()'s own set_active() alike; updating_ tells
    // them apart, so that a value coming from the model is not sent back to it.
    switch_->property_active().signal_changed().connect([this] {
        if (!updating_) model_->setEnabled(switch_->get_active());
    });
    row->append(*switch_);
    section.addWidget(*row);

    // The offer's row is built without texts. refresh() fills it and shows it while offerName() is
    // not empty.
    auto* offer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    offerText_ = Gtk::make_managed<Gtk::Label>();
    offerText_->set_xalign(0);
    offerText_->set_hexpand(true);
    offerText_->set_wrap(true);
    offer->append(*offerText_);
    offerButton_ = Gtk::make_managed<Gtk::Button>();
    offerButton_->set_valign(Gtk::Align::CENTER);
    offerButton_->signal_clicked().connect([this] {
        // `auto` copies the optional, so the entry handed to use() stays valid even if the model
        // replaces or drops its offer during the call.
        if (const auto entry = model_->offer()) model_->use(*entry);
    });
    offer->append(*offerButton_);
    offerRow_ = &section.addWidget(*offer);
}

void AISettingsPane::buildProvider() {
    auto& section = form_->addSection();
    dependents_.push_back(&section.widget());

    // GTK 4.8's drop-down draws no section headers: a menu button over a popover list.
    providerButton_ = Gtk::make_managed<Gtk::MenuButton>();
    providerPopover_ = Gtk::make_managed<Gtk::Popover>();
    // The list stays in the popover for the pane's whole life; refreshPicker() exchanges just the
    // entries inside it.
    providerList_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    providerPopover_->set_child(*providerList_);
    providerButton_->set_popover(*providerPopover_);
    section.addRow(title("Provider"), *providerButton_);

    destination_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    destination_->set_valign(Gtk::Align::CENTER);
    destinationIcon_ = Gtk::make_managed<Gtk::Image>();
    destinationIcon_->add_css_class("dim-label");
    // A fixed width keeps the text beside the icon from shifting when refresh() swaps one icon for
    // the other.
    destinationIcon_->set_size_request(22, -1);
    destination_->append(*destinationIcon_);
    destinationText_ = &secondary({});
    destinationText_->set_hexpand(false);
    destination_->append(*destinationText_);
    badge_ = Gtk::make_managed<Gtk::Label>();
    badge_->add_css_class("tovra-ai-badge");
    badge_->set_valign(Gtk::Align::CENTER);
    destination_->append(*badge_);
    section.addWidget(*destination_);

    address_ = Gtk::make_managed<Gtk::Entry>();
    address_->set_hexpand(true);
    address_->set_size_request(320, -1);
    address_->signal_changed().connect([this] {
        if (!updating_) model_->setBaseURL(address_->get_text());
    });
    address_->signal_activate().connect([this] { model_->submitAddress(); });
    addressRow_ = &section.addRow(title("URL"), *address_);

    key_ = Gtk::make_managed<Gtk::PasswordEntry>();
    key_->set_show_peek_icon(true);
    key_->set_hexpand(true);
    key_->set_size_request(320, -1);
    key_->property_placeholder_text() = title("Required");
    key_->signal_changed().connect([this] {
        if (!updating_) model_->setKey(key_->get_text());
    });
    // gtkmm 4.8 wraps no activate signal of the password entry.
    g_signal_connect(key_->gobj(), "activate", G_CALLBACK(+[](GtkPasswordEntry*, gpointer self) {
                         // The unary plus turns the captureless lambda into a plain function
                         // pointer, which G_CALLBACK needs for its cast. As nothing can be
                         // captured, the pane travels as the user data.
                         static_cast<AISettingsPane*>(self)->model_->submitKey();
                     }),
                     this);
    keyRow_ = &section.addRow(title("API key"), *key_);

    // The listed models in a combo box that still takes any name, or a plain field while
    // nothing is listed.
    auto* modelBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    // `true` gives the combo box an entry as its child, which the casts here and in
    // refreshModelField() look for.
    modelCombo_ = Gtk::make_managed<Gtk::ComboBoxText>(true);
    modelCombo_->set_size_request(320, -1);
    auto* comboEntry = dynamic_cast<Gtk::Entry*>(modelCombo_->get_child());
    if (comboEntry) {
        // The completion shares the combo box's own model, so names refilled by
        // refreshModelField() are completed without further work; column 0 holds their text.
        // Inline completion inserts the common prefix of the matches: with "alpha-1" and "alpha-2"
        // listed, typing "al" gives "alpha-". Its popup is off, since the combo box already has a
        // list to open.
        auto completion = Gtk::EntryCompletion::create();
        completion->set_model(modelCombo_->get_model());
        completion->set_text_column(0);
        completion->set_inline_completion(true);
        completion->set_popup_completion(false);
        comboEntry->set_completion(completion);
        setAccessibleLabel(*comboEntry, title("Model"));
        // Choosing from the list writes the name into this entry, so one handler serves both
        // choosing and typing.
        comboEntry->signal_changed().connect([this, comboEntry] {
            if (!updating_) model_->setModel(comboEntry->get_text());
        });
    }
    modelBox->append(*modelCombo_);
    modelEntry_ = Gtk::make_managed<Gtk::Entry>();
    modelEntry_->set_size_request(320, -1);
    setAccessibleLabel(*modelEntry_, title("Model"));
    modelEntry_->signal_changed().connect([this] {
        if (!updating_) model_->setModel(modelEntry_->get_text());
    });
    // Both fields share one row, and refreshModelField() shows one of the two. Hiding the row as a
    // whole is a separate matter, decided in refresh().
    modelBox->append(*modelEntry_);
    modelRow_ = &section.addRow(title("Model"), *modelBox);

    auto* connection = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // An empty box that takes the spare width, pushing the spinner, the status and the button to
    // the right edge.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    connection->append(*space);
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    connection->append(*spinner_);
    status_ = &secondary({});
    status_->set_xalign(1);
    status_->set_justify(Gtk::Justification::RIGHT);
    // The limit of two lines works because the label both wraps, as set in secondary(), and
    // ellipsizes. With the width limit below, a long message is cut short instead of stretching
    // the pane.
    status_->set_lines(2);
    status_->set_ellipsize(Pango::EllipsizeMode::END);
    status_->set_max_width_chars(50);
    connection->append(*status_);
    check_ = Gtk::make_managed<Gtk::Button>(title("Check Connection"));
    check_->set_valign(Gtk::Align::CENTER);
    check_->signal_clicked().connect([this] { model_->list(true); });
    connection->append(*check_);
    section.addWidget(*connection);

    keyFooter_ = &footer(section.widget());
}

void AISettingsPane::buildFolders() {
    auto& section = form_->addSection(title("Excluded Folders"), title("AI actions are off for files in these folders."));
    dependents_.push_back(&section.widget());

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    folders_ = Gtk::make_managed<Gtk::ListBox>();
    folders_->set_selection_mode(Gtk::SelectionMode::SINGLE);
    folders_->add_css_class("tovra-ai-folders");
    folders_->add_css_class("frame");
    auto* none = Gtk::make_managed<Gtk::Label>(title("No Folders"));
    none->add_css_class("dim-label");
    none->set_opacity(0.6);
    // The list box shows the placeholder by itself while it has no rows, so refreshFolders() needs
    // no case for an empty list.
    folders_->set_placeholder(*none);
    setAccessibleLabel(*folders_, title("Excluded Folders"));
    // Removing and reselecting rows in refreshFolders() also emits this signal. Without the guard,
    // those passing selections would overwrite the model's pick.
    folders_->signal_selected_rows_changed().connect([this] {
        if (updating_) return;
        auto* row = folders_->get_selected_row();
        const int index = row ? row->get_index() : -1;
        // A row's index is its place in folderRows_, so the full path comes from there and not
        // from the label, which shows a shortened one. With "/a" and "/b" listed, row 1 picks
        // "/b"; no selection gives -1 and clears the pick.
        model_->pick(index >= 0 && std::size_t(index) < folderRows_.size() ? std::optional(folderRows_[std::size_t(index)])
                                                                             : std::nullopt);
    });
    column->append(*folders_);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    addFolder_ = Gtk::make_managed<Gtk::Button>(title("Add Folder…"));
    addFolder_->signal_clicked().connect([this] { addFolder(); });
    remove_ = Gtk::make_managed<Gtk::Button>(title("Remove"));
    remove_->signal_clicked().connect([this] { model_->removePicked(); });
    buttons->append(*addFolder_);
    buttons->append(*remove_);
    column->append(*buttons);
    section.addWidget(*column);
}

void AISettingsPane::buildActions() {
    auto& section = form_->addSection(title("Actions"), title("Each Markdown file there is an action."));
    dependents_.push_back(&section.widget());
    auto* show = Gtk::make_managed<Gtk::Button>(title("Show Actions in File Manager"));
    show->set_halign(Gtk::Align::START);
    show->signal_clicked().connect([this] {
        // A hook replaces the default action instead of running before it.
        if (hooks_.showActions) hooks_.showActions();
        else AIActionItem::showFolder();
    });
    section.addWidget(*show);
}

void AISettingsPane::addFolder() {
    // The answer may come after the pane is gone. The callback therefore holds the model alone,
    // and weakly: a late choice is dropped and does not keep the model alive.
    auto chosen = [weak = std::weak_ptr<AISettingsModel>(model_)](std::vector<std::filesystem::path> folders) {
        if (const auto model = weak.lock()) model->addFolders(folders);
    };
    if (hooks_.chooseFolders) return hooks_.chooseFolders(std::move(chosen));
    chooseFolders({.title = title("Exclude"),
                   .parent = hooks_.window ? hooks_.window() : nullptr,
                   .accept = title("Exclude"),
                   .cancel = title("Cancel")},
                  std::move(chosen));
}

// These are the ids of the last refreshPicker(), and so match the entries in the popover.
std::vector<std::string> AISettingsPane::pickerEntries() const { return pickerIds_; }

// The popover is closed here because the entries are plain buttons in a box, which do not close it
// themselves. The menu button's label is left to refresh(), which takes it from the model.
void AISettingsPane::pickProvider(const std::string& id) {
    if (providerPopover_) providerPopover_->popdown();
    model_->setProvider(id);
}

// Copies the model's whole state into the widgets. Setters such as set_text() and select_row()
// emit the same signals as the user's input, so updating_ stays set throughout to silence the
// handlers. It is a plain flag, not a counter: an early return added here must clear it, and
// nothing in between may make the model emit, as a nested refresh would clear it too soon.
void AISettingsPane::refresh() {
    updating_ = true;
    const auto& model = *model_;
    const bool on = model.enabled();
    using Class = AISettingsModel::ProviderClass;
    const auto kind = model.providerClass();

    if (switch_->get_active() != on) switch_->set_active(on);
    const auto offer = model.offerName();
    offerRow_->set_visible(!offer.empty());
    if (!offer.empty()) {
        offerText_->set_text(Localization::format("%@ is on this computer.", {offer}));
        offerButton_->set_label(Localization::format("Use %@", {offer}));
    }
    // An insensitive section disables everything inside it, so "Check Connection" and "Remove"
    // need both AI turned on here and their own conditions below.
    for (auto* section : dependents_) section->set_sensitive(on);

    refreshPicker();
    const auto& preset = model.preset();
    // "Custom" is translated; the other presets show their own name as it stands. refreshPicker()
    // follows the same rule, so that the button and its entry agree.
    providerButton_->set_label(preset.id == "custom" ? title("Custom") : preset.name);

    const auto destination = model.destination();
    destinationIcon_->set_from_icon_name(destination.local ? "computer-symbolic" : "weather-overcast-symbolic");
    destinationText_->set_text(destination.text);
    const auto health = model.health();
    badge_->set_visible(health.has_value());
    // Both tones are removed first, as the label is reused and may still carry the one from the
    // last refresh.
    badge_->remove_css_class("warning");
    badge_->remove_css_class("ready");
    if (health) {
        badge_->set_text(health->text);
        badge_->add_css_class(health->tone == AISettingsModel::Badge::Tone::warning ? "warning" : "ready");
    }
    destination_->set_opacity(on ? 1.0 : 0.5);
    // The icon and the badge are separate widgets, so the row gets one spoken text: destination
    // "A" with badge "B" reads as "A, B".
    setAccessibleLabel(*destination_, health ? destination.text + ", " + health->text : destination.text);

    // The address follows the transport but the key follows the provider's class, so an HTTP
    // provider of another class than `service` shows its address and no key field.
    const bool http = preset.kind.transport == AIProvider::Kind::Transport::http;
    addressRow_->set_visible(http);
    setText(*address_, model.baseURL());
    address_->set_placeholder_text(model.urlPlaceholder());
    keyRow_->set_visible(kind == Class::service);
    setText(*key_, model.key());
    modelRow_->set_visible(kind != Class::onDevice);
    refreshModelField();

    spinner_->set_visible(model.checking());
    spinner_->set_spinning(model.checking());
    status_->set_text(model.status());
    check_->set_sensitive(model.canCheck());
    const auto footerText = model.keyFooter();
    keyFooter_->set_text(footerText);
    // Hidden when empty, because an empty label would still take up the height of a line.
    keyFooter_->set_visible(!footerText.empty());

    refreshFolders();
    remove_->set_sensitive(model.picked().has_value());
    updating_ = false;
}

// Flattens the groups into one list with an empty id between neighbours: {a, b} and {c} become a,
// b, "", c. The empty ids become separators below, so no real provider may have an empty id.
void AISettingsPane::refreshPicker() {
    std::vector<std::string> ids;
    const auto groups = model_->pickerGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) ids.emplace_back();
        ids.insert(ids.end(), groups[i].begin(), groups[i].end());
    }
    // refresh() also runs for changes that do not touch the picker, such as typing. Rebuilding
    // each time would destroy buttons that may be on screen or in use.
    if (ids == pickerIds_) return;
    pickerIds_ = ids;
    while (auto* child = providerList_->get_first_child()) providerList_->remove(*child);
    for (const auto& id : ids) {
        if (id.empty()) {
            auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
            line->set_margin_top(4);
            line->set_margin_bottom(4);
            providerList_->append(*line);
            continue;
        }
        const auto& preset = AIProvider::Preset::named(id);
        auto* item = Gtk::make_managed<Gtk::Button>(id == "custom" ? title("Custom") : preset.name);
        item->add_css_class("flat");
        if (auto* label = dynamic_cast<Gtk::Label*>(item->get_child())) label->set_xalign(0);
        // `id` is captured by value, since it refers into a local vector that is gone by the time
        // of the click.
        item->signal_clicked().connect([this, id] { pickProvider(id); });
        providerList_->append(*item);
    }
}

// Both fields are kept up to date, the hidden one included, so that when a listing arrives or is
// emptied, the field that takes over already holds the model's name.
void AISettingsPane::refreshModelField() {
    const auto& models = model_->models();
    const bool listed = !models.empty();
    const auto placeholder = model_->modelPlaceholder();
    const auto text = model_->model();
    modelCombo_->set_visible(listed);
    modelEntry_->set_visible(!listed);
    // modelItems_ remembers what the combo box holds, so it is refilled only for a different list.
    // This comes before the text is set, so that the model's name is written after the refill.
    if (models != modelItems_) {
        modelItems_ = models;
        modelCombo_->remove_all();
        for (const auto& name : models) modelCombo_->append(name);
    }
    if (auto* entry = dynamic_cast<Gtk::Entry*>(modelCombo_->get_child())) {
        // Not while the user types there: the cursor would jump.
        if (!entry->has_focus()) setText(*entry, text);
        entry->set_placeholder_text(placeholder);
    }
    if (!modelEntry_->has_focus()) setText(*modelEntry_, text);
    modelEntry_->set_placeholder_text(placeholder);
}

void AISettingsPane::refreshFolders() {
    const auto& list = model_->excluded();
    // Rows are rebuilt only for a different list, so other changes leave them in place.
    // folderRows_ must match the rows one to one, as the selection handler uses it to turn an
    // index into a path.
    if (list != folderRows_) {
        folderRows_ = list;
        while (auto* row = folders_->get_row_at_index(0)) folders_->remove(*row);
        for (const auto& folder : list) {
            auto* label = Gtk::make_managed<Gtk::Label>(homeAbbreviated(folder));
            label->set_xalign(0);
            // Cutting in the middle keeps both the start of a long path and its last folder
            // readable; the tooltip has the whole path.
            label->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
            label->set_margin_start(8);
            label->set_margin_end(8);
            label->set_margin_top(4);
            label->set_margin_bottom(4);
            label->set_tooltip_text(folder);
            // The list box wraps the label in a row of its own, and it is that row which is
            // counted, selected and removed.
            folders_->append(*label);
        }
    }
    const auto& picked = model_->picked();
    // The position in the list is also the row's index: with "/a" and "/b" listed and "/b" picked,
    // row 1 is selected. No pick, or one no longer listed, gives end() and clears the selection.
    const auto at = picked ? std::find(list.begin(), list.end(), *picked) : list.end();
    if (at == list.end()) folders_->unselect_all();
    else if (auto* row = folders_->get_row_at_index(int(at - list.begin())); row && !row->is_selected())
        folders_->select_row(*row);
}

}  // namespace tovra

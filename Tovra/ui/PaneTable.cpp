// PaneTable.cpp
#include "ui/PaneTable.hpp"

#include <gtkmm.h>

#include "settings/Defaults.hpp"
#include "shell/Localization.hpp"
#include "ui/GroupedForm.hpp"
#include "ui/PrefControls.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Turns a table of sections and rows into a form whose controls are bound to keys in Defaults.
// PaneForm goes through the sections, builds a control for each matching row and records it by
// key, while custom rows go to the caller's callback. When Defaults signals a change, pickers
// reload their choices and value, and the form applies its hiding and greying rules again. Pickers
// and form hold Defaults by reference, so it must stay alive while they are in use.
constexpr const char* kPickerData = "tovra-pane-picker";

// A null pointer, as in a row without help, becomes an empty string and is not looked up.
std::string text(const char* english) { return english ? Localization::title(english) : std::string(); }

std::string shown(const PaneChoice& choice) {
    if (choice.label.empty() || choice.literal) return choice.label;
    return Localization::title(choice.label.c_str());
}

// One picker's binding. `updating` keeps the picker's own signals, fired while it shows a value
// or takes new choices, from writing back.
struct Picker {
    Defaults& defaults;
    std::string key;
    json fallback;
    std::function<std::vector<PaneChoice>()> source;
    std::vector<PaneChoice> choices;
    Gtk::DropDown* control = nullptr;
    bool updating = false;
    sigc::connection changed;

    Picker(Defaults& d, std::string k, json f) : defaults(d), key(std::move(k)), fallback(std::move(f)) {}
    // The slot connected to Defaults holds a raw pointer to this object, so it must be cut before
    // the object goes.
    ~Picker() { changed.disconnect(); }

    // Falling back stores nothing: an unset key stays unset while the picker shows its fallback.
    json current() const { return defaults.value(key).value_or(fallback); }

    void refresh() {
        updating = true;
        auto fresh = source();
        // The sizes are compared first because this form of std::equal reads as many elements from
        // the second list as the first has. An unchanged list keeps its model, so unrelated
        // settings changes do not rebuild it.
        const auto same = fresh.size() == choices.size() && std::equal(fresh.begin(), fresh.end(), choices.begin(),
                                                                       [](const PaneChoice& a, const PaneChoice& b) {
                                                                           return shown(a) == shown(b) && a.value == b.value;
                                                                       });
        if (!same) {
            // The choices are replaced before the model, since binding the new items reads them by
            // position.
            choices = std::move(fresh);
            std::vector<Glib::ustring> labels;
            for (const auto& choice : choices) labels.emplace_back(shown(choice));
            control->set_model(Gtk::StringList::create(labels));
        }
        guint position = GTK_INVALID_LIST_POSITION;
        const auto value = current();
        // Separators are skipped, so a stored null cannot match one's empty value. With choices
        // A=1, a separator and B=2, a stored 2 selects position 2; of two equal values the first
        // wins.
        for (std::size_t i = 0; i < choices.size(); ++i)
            if (!choices[i].label.empty() && choices[i].value == value) {
                position = static_cast<guint>(i);
                break;
            }
        control->set_selected(position);
        updating = false;
    }

    void chosen() {
        if (updating) return;
        const auto position = control->get_selected();
        // GTK's position for no selection is the largest guint, so this check covers that case
        // too.
        if (position >= choices.size()) return;
        // A separator is no choice: show the stored value again.
        if (choices[position].label.empty()) return refresh();
        defaults.set(key, choices[position].value);
    }
};

// Draws separators as lines that cannot be chosen; the list and the button share it.
Glib::RefPtr<Gtk::ListItemFactory> pickerFactory(Picker* picker) {
    // List items are reused for different positions, so setup gives each one both a label and a
    // line, and bind sets every visibility and selection flag either way.
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_xalign(0);
        label->set_use_markup(false);
        box->append(*label);
        box->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
        item->set_child(*box);
    });
    factory->signal_bind().connect([picker](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* box = item->get_child();
        auto* label = dynamic_cast<Gtk::Label*>(box->get_first_child());
        auto* line = box->get_last_child();
        const auto position = item->get_position();
        // A position beyond the choices binds as an empty label instead of reading past the
        // vector.
        const bool separator = position < picker->choices.size() && picker->choices[position].label.empty();
        label->set_text(position < picker->choices.size() ? shown(picker->choices[position]) : "");
        label->set_visible(!separator);
        line->set_visible(separator);
        item->set_selectable(!separator);
        item->set_activatable(!separator);
    });
    return factory;
}

}  // namespace

Gtk::DropDown& makePanePicker(Defaults& defaults, const std::string& key,
                              std::function<std::vector<PaneChoice>()> choices, const json& fallback) {
    auto* control = Gtk::make_managed<Gtk::DropDown>();
    control->set_valign(Gtk::Align::CENTER);
    auto* picker = new Picker(defaults, key, fallback);
    picker->source = std::move(choices);
    picker->control = control;
    // The drop-down owns the picker: GObject calls the deleter when the control is destroyed, so
    // the raw pointers captured below last as long as the control.
    g_object_set_data_full(G_OBJECT(control->gobj()), kPickerData, picker,
                           [](gpointer data) { delete static_cast<Picker*>(data); });
    control->set_factory(pickerFactory(picker));
    picker->refresh();
    picker->changed = defaults.signalChanged().connect([picker] { picker->refresh(); });
    control->property_selected().signal_changed().connect([picker] { picker->chosen(); });
    return *control;
}

PaneForm::PaneForm(Defaults& defaults, int width, const PaneTable& table, Custom custom)
    : defaults_(defaults), rows_(table.rows), form_(std::make_unique<GroupedForm>(width)) {
    for (const auto& section : table.sections) {
        auto& formSection = form_->addSection(text(section.header));
        if (section.footer) formSection.setFooter(text(section.footer), text(section.footerHelp));
        for (const auto& row : rows_) {
            // The text is compared, not the pointers, so neither may be null. A row whose section
            // matches no header gets no control.
            if (std::string_view(row.section) != section.header) continue;
            const std::string key = row.key ? row.key : "";
            Gtk::Widget* control = nullptr;
            switch (row.control) {
                case PaneControl::toggle:
                    // The fallback must hold a boolean, as get throws on any other type, null
                    // included; text fields need a string in the same way.
                    control = &PrefControls::makeSwitch(defaults, key, row.fallback.get<bool>());
                    break;
                case PaneControl::picker: {
                    // The lambda keeps its own copy of the choices, so the picker does not depend
                    // on the life of the table or the form.
                    auto choices = row.choices;
                    control = &makePanePicker(defaults, key, [choices] { return choices; }, row.fallback);
                    break;
                }
                case PaneControl::field:
                case PaneControl::monoField: {
                    auto& entry = PrefControls::makeEntry(defaults, key, row.fallback.get<std::string>(),
                                                          row.placeholder ? row.placeholder : "");
                    entry.set_hexpand(true);
                    if (row.control == PaneControl::monoField) entry.add_css_class("monospace");
                    control = &entry;
                    break;
                }
                case PaneControl::custom:
                    if (custom) custom(row, formSection);
                    // This goes on to the next row, past the placing below: a custom row comes
                    // under its rule only once add() records it.
                    continue;
            }
            auto& placedRow = formSection.addRow(text(row.label), *control, text(row.help));
            placed_[key] = {control, &placedRow};
        }
    }
    applyRules();
    changed_ = defaults.signalChanged().connect([this] { applyRules(); });
}

// The slot captures this, so a settings change after destruction would otherwise call into a dead
// form.
PaneForm::~PaneForm() { changed_.disconnect(); }

Gtk::Widget& PaneForm::widget() { return form_->widget(); }

Gtk::Widget* PaneForm::control(const std::string& key) const {
    const auto found = placed_.find(key);
    return found == placed_.end() ? nullptr : found->second.control;
}

Gtk::Box* PaneForm::row(const std::string& key) const {
    const auto found = placed_.find(key);
    return found == placed_.end() ? nullptr : found->second.row;
}

// The rules run again because earlier passes skipped this row while it had no entry.
void PaneForm::add(const std::string& key, Gtk::Widget& control, Gtk::Box& row) {
    placed_[key] = {&control, &row};
    applyRules();
}

void PaneForm::applyRules() {
    for (const auto& row : rows_) {
        if (row.rule.kind == PaneRule::Kind::none || !row.key) continue;
        const auto found = placed_.find(row.key);
        if (found == placed_.end()) continue;
        // An unset key counts as the rule's fallback. With equals true and fallback false, an
        // unset key gives holds false: a hiddenUnless row is hidden, while a greyedWhen control
        // stays usable.
        const bool holds = defaults_.value(row.rule.key).value_or(row.rule.fallback) == row.rule.equals;
        if (row.rule.kind == PaneRule::Kind::hiddenUnless) found->second.row->set_visible(holds);
        else found->second.control->set_sensitive(!holds);
    }
}

}  // namespace tovra

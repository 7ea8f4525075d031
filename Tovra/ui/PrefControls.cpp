// PrefControls.cpp
#include "ui/PrefControls.hpp"

#include <gtkmm.h>

#include <memory>

#include "settings/Defaults.hpp"

using nlohmann::json;

namespace tovra::PrefControls {

namespace {

// Builds GTK controls that each mirror one settings key. Each maker creates a managed widget, has
// bindKey attach a heap-allocated Binding to its GObject, and only then connects the widget's
// change signal to Binding::write. Values reach the control through current() and show, and return
// through write, with the updating flag keeping the two directions apart. Binding holds the
// Defaults by reference, so the Defaults must outlive the controls.
constexpr const char* kBindingData = "tovra-pref-binding";

// One key as one control shows it. `updating` keeps the control's own change signals, fired
// while it shows a value, from writing that value back.
struct Binding {
    Defaults& defaults;
    std::string key;
    json fallback;
    std::function<void(const json&)> show;
    bool updating = false;
    sigc::connection changed;

    Binding(Defaults& d, std::string k, json f) : defaults(d), key(std::move(k)), fallback(std::move(f)) {}
    // Without this, a later change signal would call refresh() through a pointer to a deleted
    // binding.
    ~Binding() { changed.disconnect(); }

    json current() const { return defaults.value(key).value_or(fallback); }
    void refresh() {
        updating = true;
        show(current());
        updating = false;
    }
    void write(const json& value) {
        if (!updating) defaults.set(key, value);
    }
};

// Binds `widget` to the key; the binding goes when the widget does.
Binding& bindKey(Gtk::Widget& widget, Defaults& defaults, const std::string& key, json fallback,
              std::function<void(const json&)> show) {
    // Owned by the widget's GObject data, whose destroy callback deletes it. Bind a widget only
    // once: storing a second binding under the same data key deletes the first, while handlers
    // still refer to it.
    auto* binding = new Binding(defaults, key, std::move(fallback));
    binding->show = std::move(show);
    g_object_set_data_full(G_OBJECT(widget.gobj()), kBindingData, binding,
                           [](gpointer data) { delete static_cast<Binding*>(data); });
    // The signal names no key, so a change to any setting refreshes this control.
    binding->changed = defaults.signalChanged().connect([binding] { binding->refresh(); });
    // The first show runs before the maker connects its change signal, so building a control
    // writes nothing.
    binding->refresh();
    return *binding;
}

// Numbers count as true unless zero: 0 gives false, 0.5 gives true. Other types, such as the
// string "true" or null, give the fallback.
bool asBool(const json& value, bool fallback) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return fallback;
}

// Numbers are not converted: a stored 12 shows the fallback, not "12".
std::string asText(const json& value, const std::string& fallback) {
    return value.is_string() ? value.get<std::string>() : fallback;
}

}  // namespace

Gtk::Switch& makeSwitch(Defaults& defaults, const std::string& key, bool fallback) {
    auto* control = Gtk::make_managed<Gtk::Switch>();
    control->set_valign(Gtk::Align::CENTER);
    auto& binding = bindKey(*control, defaults, key, fallback,
                         [control, fallback](const json& value) { control->set_active(asBool(value, fallback)); });
    control->property_active().signal_changed().connect(
        [control, &binding] { binding.write(control->get_active()); });
    return *control;
}

Gtk::CheckButton& makeCheck(Defaults& defaults, const std::string& key, const std::string& title, bool fallback) {
    auto* control = Gtk::make_managed<Gtk::CheckButton>(title);
    auto& binding = bindKey(*control, defaults, key, fallback,
                         [control, fallback](const json& value) { control->set_active(asBool(value, fallback)); });
    control->signal_toggled().connect([control, &binding] { binding.write(control->get_active()); });
    return *control;
}

Gtk::DropDown& makeDropDown(Defaults& defaults, const std::string& key, std::vector<PrefChoice> choices,
                            const json& fallback) {
    std::vector<Glib::ustring> labels;
    for (const auto& choice : choices) labels.emplace_back(choice.label);
    auto* control = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(labels));
    control->set_valign(Gtk::Align::CENTER);
    // Moved only after the labels were copied out. Both handlers share this list, whose order
    // matches the rows, so a row's position is also its index here.
    auto shared = std::make_shared<std::vector<PrefChoice>>(std::move(choices));
    auto& binding = bindKey(*control, defaults, key, fallback, [control, shared](const json& value) {
        // Stays so when no choice matches, which clears the selection. With values a, b, b, a
        // stored b selects position 1, the first match.
        guint position = GTK_INVALID_LIST_POSITION;
        for (std::size_t i = 0; i < shared->size(); ++i)
            if ((*shared)[i].value == value) {
                position = static_cast<guint>(i);
                break;
            }
        control->set_selected(position);
    });
    control->property_selected().signal_changed().connect([control, shared, &binding] {
        const auto position = control->get_selected();
        // With nothing selected the position is GTK_INVALID_LIST_POSITION, beyond the end of the
        // list, so an unknown stored value is not overwritten.
        if (position < shared->size()) binding.write((*shared)[position].value);
    });
    return *control;
}

Segments& makeSegments(Defaults& defaults, const std::string& key, const std::string& title,
                       std::vector<PrefChoice> choices, const json& fallback, ControlSize size) {
    auto* control = Gtk::make_managed<Segments>(title, std::move(choices), size);
    control->set_valign(Gtk::Align::CENTER);
    // select() emits no chosen signal, so showing a value here could not write it back even
    // without the binding's own flag.
    auto& binding = bindKey(*control, defaults, key, fallback, [control](const json& value) { control->select(value); });
    control->signalChosen().connect([&binding](const json& value) { binding.write(value); });
    return *control;
}

Gtk::Entry& makeEntry(Defaults& defaults, const std::string& key, const std::string& fallback,
                      const std::string& placeholder) {
    auto* control = Gtk::make_managed<Gtk::Entry>();
    control->set_valign(Gtk::Align::CENTER);
    if (!placeholder.empty()) control->set_placeholder_text(placeholder);
    auto& binding = bindKey(*control, defaults, key, fallback, [control, fallback](const json& value) {
        // Only a different text: setting the same one would move the cursor while typing.
        const auto text = asText(value, fallback);
        if (control->get_text().raw() != text) control->set_text(text);
    });
    // Fires on each edit, not on Enter or loss of focus, so half-typed text is written too.
    control->signal_changed().connect([control, &binding] { binding.write(std::string(control->get_text())); });
    return *control;
}

Gtk::TextView& makeTextView(Defaults& defaults, const std::string& key, const std::string& fallback) {
    auto* control = Gtk::make_managed<Gtk::TextView>();
    control->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    // The view, not its buffer, in the handlers: a buffer held by its own handler would never go.
    auto& binding = bindKey(*control, defaults, key, fallback, [control, fallback](const json& value) {
        const auto text = asText(value, fallback);
        // Replacing the text deletes the old and then inserts the new, and the buffer reports
        // changes on the way. The updating flag keeps the passing empty text from being written.
        if (control->get_buffer()->get_text().raw() != text) control->get_buffer()->set_text(text);
    });
    // Connected to the buffer the view has now. Giving the view another buffer later would leave
    // edits there unwritten.
    control->get_buffer()->signal_changed().connect(
        [control, &binding] { binding.write(std::string(control->get_buffer()->get_text())); });
    return *control;
}

}  // namespace tovra::PrefControls

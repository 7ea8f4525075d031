// FindBar.cpp
#include "find/FindBar.hpp"

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "editor/MenuItems.hpp"
#include "find/FindStatus.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"
#include "shell/Announce.hpp"
#include "shell/Localization.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

// One row of the bar: its height and the space around its controls.
constexpr int kRowHeight = 36;
constexpr int kRowSpacing = 8;
constexpr int kRowInset = 12;

// The name serves twice: as the action's name in the "find" group and, prefixed with "find.", as
// the menu item's target. The tag picks the flag in toggleOption and updateMenu, so the two must
// agree on it.
struct Option {
    int tag;
    const char* name;
    const char* title;
};
constexpr Option kOptions[] = {{1, "caseSensitive", "Match Case"},
                               {2, "wholeWord", "Whole Words"},
                               {3, "regexp", "Regular Expression"}};

// The width of -1 leaves it to the layout; only the height is fixed.
Gtk::Box* makeRow() {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kRowSpacing);
    row->set_size_request(-1, kRowHeight);
    row->set_margin_start(kRowInset);
    row->set_margin_end(kRowInset);
    return row;
}

}  // namespace

// The plain pointers own nothing: the widgets are managed and belong to their parents in the slot.
struct FindBar::Widgets {
    Gtk::Box* root = nullptr;
    Gtk::MenuButton* options = nullptr;
    Gtk::SearchEntry* field = nullptr;
    Gtk::Label* status = nullptr;
    Gtk::Button* previous = nullptr;
    Gtk::Button* next = nullptr;
    Gtk::Box* replaceRow = nullptr;
    Gtk::Entry* replaceField = nullptr;
    std::vector<Gtk::Button*> replaceButtons;
    Glib::RefPtr<Gio::SimpleActionGroup> actions;
};

FindBar::FindBar(Gtk::Box& slot, Defaults& defaults, Hooks hooks)
    : slot_(slot), defaults_(defaults), hooks_(std::move(hooks)), widgets_(std::make_unique<Widgets>()) {
    build();
}

// Defined here because the unique_ptr needs the complete Widgets type to delete it.
FindBar::~FindBar() = default;

// Runs once, from the constructor. The order at the end matters: updateMenu looks the actions up
// to set their states, so they are added first, and layOut comes last to hide the slot, as shown_
// is still false.
void FindBar::build() {
    auto& w = *widgets_;
    w.root = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    // The margin is (44 - 36) / 2 = 4 above and below. With the replace row the sum is 4 + 36 + 36
    // + 4 = 80, which is kHeightWithReplace; change these constants together.
    w.root->set_margin_top((kHeight - kRowHeight) / 2);
    w.root->set_margin_bottom((kHeight - kRowHeight) / 2);
    // The -1 ends the variable argument list of properties and must stay.
    gtk_accessible_update_property(GTK_ACCESSIBLE(w.root->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, Localization::title("Find").c_str(), -1);

    // Search row: options, field, status, navigation, Done.
    auto* searchRow = makeRow();
    w.options = Gtk::make_managed<Gtk::MenuButton>();
    w.options->set_icon_name("edit-find-symbolic");
    w.options->set_tooltip_text(Localization::title("Find Options"));
    w.options->set_has_frame(false);
    w.field = Gtk::make_managed<Gtk::SearchEntry>();
    // A search entry is no GtkEntry: its placeholder is only a property.
    g_object_set(w.field->gobj(), "placeholder-text", Localization::title("Find").c_str(), nullptr);
    w.field->set_hexpand(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(w.field->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, Localization::title("Find").c_str(), -1);
    w.status = Gtk::make_managed<Gtk::Label>();
    w.status->add_css_class("dim-label");
    w.status->add_css_class("numeric");
    w.previous = Gtk::make_managed<Gtk::Button>();
    w.previous->set_icon_name("go-up-symbolic");
    w.previous->set_tooltip_text(Localization::title("Find Previous (Shift+Ctrl+G)"));
    w.next = Gtk::make_managed<Gtk::Button>();
    w.next->set_icon_name("go-down-symbolic");
    w.next->set_tooltip_text(Localization::title("Find Next (Ctrl+G)"));
    auto* done = Gtk::make_managed<Gtk::Button>(Localization::title("Done"));
    searchRow->append(*w.options);
    searchRow->append(*w.field);
    searchRow->append(*w.status);
    searchRow->append(*w.previous);
    searchRow->append(*w.next);
    searchRow->append(*done);

    // Replace row: field and its three buttons, hidden until asked for.
    w.replaceRow = makeRow();
    w.replaceField = Gtk::make_managed<Gtk::Entry>();
    w.replaceField->set_placeholder_text(Localization::title("Replace"));
    w.replaceField->set_hexpand(true);
    gtk_accessible_update_property(GTK_ACCESSIBLE(w.replaceField->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, Localization::title("Replace").c_str(), -1);
    w.replaceRow->append(*w.replaceField);
    for (const auto& [title, scope] : {std::pair{"Replace", "one"}, {"Replace & Find", "oneAndFind"}, {"All", "all"}}) {
        auto* button = Gtk::make_managed<Gtk::Button>(Localization::title(title));
        // Each handler owns its copy of the scope, so nothing depends on the loop's variables
        // later.
        button->signal_clicked().connect([this, scope = std::string(scope)] { replace(scope); });
        w.replaceRow->append(*button);
        w.replaceButtons.push_back(button);
    }
    w.replaceRow->set_visible(false);

    w.root->append(*searchRow);
    w.root->append(*w.replaceRow);
    slot_.append(*w.root);

    // The plain changed signal comes with each edit, while a search entry's search-changed waits
    // for a pause in typing.
    w.field->signal_changed().connect([this] { sendQuery(); });
    // The replacement text is part of the query, so editing it sends the query again as well.
    w.replaceField->signal_changed().connect([this] { sendQuery(); });
    w.previous->signal_clicked().connect([this] { navigate(true); });
    w.next->signal_clicked().connect([this] { navigate(false); });
    done->signal_clicked().connect([this] { close(); });

    // Return, Shift-Return and Escape in either field, before the fields act on them.
    const auto keys = [this](Gtk::Widget& field, bool replaceField) {
        auto controller = Gtk::EventControllerKey::create();
        controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        controller->signal_key_pressed().connect(
            [this, replaceField](guint key, guint, Gdk::ModifierType state) {
                if (key == GDK_KEY_Escape) {
                    close();
                    return true;
                }
                // Returning false lets all other keys go on to the field, which still has to
                // receive ordinary typing.
                if (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter) return false;
                // Shift matters only in the search field, where it steps backwards; in the replace
                // field, Return replaces and finds with or without it.
                if (replaceField)
                    replace("oneAndFind");
                else
                    navigate((state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK);
                return true;
            },
            false);
        field.add_controller(controller);
    };
    keys(*w.field, false);
    keys(*w.replaceField, true);

    w.actions = Gio::SimpleActionGroup::create();
    for (const auto& option : kOptions) {
        auto action = Gio::SimpleAction::create_bool(option.name, false);
        // With a handler connected, GIO no longer toggles the boolean state itself. The state
        // changes only when updateMenu copies the flag into it, so the flags remain the one
        // source.
        action->signal_activate().connect([this, tag = option.tag](const Glib::VariantBase&) { toggleOption(tag); });
        w.actions->add_action(action);
    }
    // Takes the search text as its string parameter, which updateMenu attaches to each recent item
    // as the target.
    auto recent = Gio::SimpleAction::create("recent", Glib::VARIANT_TYPE_STRING);
    recent->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        if (parameter.is_of_type(Glib::VARIANT_TYPE_STRING))
            setSearch(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get());
    });
    w.actions->add_action(recent);
    w.actions->add_action("clearRecents", [this] {
        defaults_.remove(keys::findRecents);
        // The menu is a built copy of the stored list, so it has to be made again.
        updateMenu();
    });
    // The prefix given here must match the "find." in the menu's action names. The menu button
    // sits inside root, which is how its items reach this group.
    w.root->insert_action_group("find", w.actions);
    updateMenu();
    update(nlohmann::json::object());
    layOut();
}

// Rebuilds the whole menu from the flags and the stored recents, then brings the action states and
// the tint in line. Whatever changes a flag or the recents has to call it afterwards.
void FindBar::updateMenu() {
    auto& w = *widgets_;
    auto menu = Gio::Menu::create();
    auto options = Gio::Menu::create();
    for (const auto& option : kOptions) options->append(Localization::title(option.title), std::string("find.") + option.name);
    menu->append_section(options);
    auto recents = Gio::Menu::create();
    const auto list = this->recents();
    if (list.empty()) {
        // An item without an action is shown disabled.
        g_menu_append(recents->gobj(), Localization::title("No Recent Searches").c_str(), nullptr);
    } else {
        for (const auto& text : list) {
            auto item = Glib::wrap(g_menu_item_new(MenuItems::plainLabel(text).c_str(), nullptr));
            // The text travels as a separate target and not inside a detailed action name, where
            // characters such as colons or brackets would be parsed. The search is thus restored
            // from the stored text, whatever plainLabel does to the label.
            item->set_action_and_target("find.recent", Glib::Variant<Glib::ustring>::create(text));
            recents->append_item(item);
        }
    }
    menu->append_section(Localization::title("Recent Searches"), recents);
    if (!list.empty()) {
        auto clear = Gio::Menu::create();
        clear->append(Localization::title("Clear Recent Searches"), "find.clearRecents");
        menu->append_section(clear);
    }
    w.options->set_menu_model(menu);
    for (const auto& option : kOptions) {
        // Tags 1 and 2 are tested and everything else falls to regexp_, so a fourth option would
        // need its own case here.
        const bool on = option.tag == 1 ? caseSensitive_ : option.tag == 2 ? wholeWord_ : regexp_;
        // Setting the state does not activate the action, so this does not run toggleOption again.
        if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(w.actions->lookup_action(option.name)))
            action->set_state(Glib::Variant<bool>::create(on));
    }
    // The magnifying glass is tinted while an option is on.
    if (caseSensitive_ || wholeWord_ || regexp_)
        w.options->add_css_class("accent");
    else
        w.options->remove_css_class("accent");
}

// Derives the layout from the two flags alone: 0 high and hidden when closed, 44 with the search
// row, 80 with both rows. Calling it again without a change of flags has no further effect.
void FindBar::layOut() {
    auto& w = *widgets_;
    w.replaceRow->set_visible(showsReplace_);
    slot_.set_size_request(-1, shown_ ? (showsReplace_ ? kHeightWithReplace : kHeight) : 0);
    slot_.set_visible(shown_);
}

// shown_ and showsReplace_ must have their new values before this call, because layOut reads them
// when the hook runs the change.
void FindBar::applyLayout() {
    if (hooks_.changeColumns)
        hooks_.changeColumns([this] { layOut(); });
    else
        layOut();
}

void FindBar::show(bool replace) {
    // Find keeps the replace row of an open Find and Replace; after a close it shows one row.
    showsReplace_ = replace || (showsReplace_ && shown_);
    // Set only after the line above has read the old value. With the replace row open, show(false)
    // keeps two rows; after close() the same call finds shown_ false and gives one.
    shown_ = true;
    applyLayout();
    auto& field = *widgets_->field;
    field.grab_focus();
    // An end of -1 means the end of the text, so typing replaces the old search.
    field.select_region(0, -1);
    // The field keeps its text over a close, but the page drops its highlights then, so the query
    // has to go out again.
    if (!search().empty()) sendQuery();
}

void FindBar::close() {
    // A second close does nothing, so the closed hook is not called for a bar that is already
    // hidden.
    if (!shown_) return;
    shown_ = false;
    statusText_.clear();
    widgets_->status->set_text("");
    applyLayout();
    // Comes last, so the hook finds shown() false. The search text and options are left for the
    // next show or Find Next.
    if (hooks_.closed) hooks_.closed();
}

// Carries the full search state each time, so the receiver need not combine it with earlier
// queries.
nlohmann::json FindBar::query() const {
    return {{"search", search()},
            {"caseSensitive", caseSensitive_},
            {"wholeWord", wholeWord_},
            {"regexp", regexp_},
            {"replace", std::string(widgets_->replaceField->get_text())}};
}

void FindBar::sendQuery() {
    if (hooks_.find) hooks_.find(PageKind::findSet, query());
}

std::string FindBar::search() const { return widgets_->field->get_text(); }

void FindBar::setSearch(const std::string& text) { widgets_->field->set_text(text); }

void FindBar::setReplace(const std::string& text) { widgets_->replaceField->set_text(text); }

void FindBar::navigate(bool backwards) {
    // Only the step is sent, without the query: edits and option changes have already sent theirs.
    remember();
    if (hooks_.find) hooks_.find(PageKind::findStep, {{"direction", backwards ? "previous" : "next"}});
}

void FindBar::replace(const std::string& scope) {
    // The disabled buttons already say it: a document that may not change is never changed,
    // Return in the replace field included.
    if (hooks_.mayChange && !hooks_.mayChange()) return;
    remember();
    // Goes ahead of the replace message so that the page has the current search and replacement
    // texts before it acts on them.
    sendQuery();
    if (hooks_.find) hooks_.find(PageKind::findReplace, {{"scope", scope}});
}

void FindBar::toggleOption(int tag) {
    bool* option = tag == 1 ? &caseSensitive_ : tag == 2 ? &wholeWord_ : tag == 3 ? &regexp_ : nullptr;
    // An unknown tag changes nothing and sends nothing.
    if (!option) return;
    *option = !*option;
    // Must follow the flip, as it copies the flags into the check marks.
    updateMenu();
    sendQuery();
}

// Takes both replies to the bar's own messages and states the page sends by itself. It sets the
// status and enables the buttons, and canNavigate and canReplace read their answers back from
// those buttons.
void FindBar::update(const nlohmann::json& value) {
    auto& w = *widgets_;
    const auto state = FindStatus::State::from(value);
    statusText_ = FindStatus::text(state, search());
    w.status->set_text(statusText_);
    // Stepping needs at least one match.
    w.previous->set_sensitive(state.total > 0);
    w.next->set_sensitive(state.total > 0);
    // The second argument is true when the document is locked. Without a mayChange hook it is
    // false, the same reading as in replace().
    const bool replaceable = FindStatus::canReplace(state, hooks_.mayChange && !hooks_.mayChange());
    for (auto* button : w.replaceButtons) button->set_sensitive(replaceable);
    if (!statusText_.empty()) Announce::say(statusText_, w.field, Announce::Priority::Low);
}

// Called for steps and replacements but not for typing, so half-typed words stay out of the
// recents.
void FindBar::remember() {
    const auto text = search();
    if (text.empty()) return;
    defaults_.set(keys::findRecents, FindStatus::remember(recents(), text));
    updateMenu();
}

std::vector<std::string> FindBar::recents() const {
    return defaults_.get(keys::findRecents);
}

Gtk::Widget& FindBar::searchField() const { return *widgets_->field; }

bool FindBar::canNavigate() const { return widgets_->next->get_sensitive(); }

// build() has filled the list before anyone can ask, and update() gives its buttons the same
// state, so the first speaks for the rest.
bool FindBar::canReplace() const { return widgets_->replaceButtons.front()->get_sensitive(); }

}  // namespace tovra

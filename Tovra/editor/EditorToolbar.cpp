// EditorToolbar.cpp
#include "editor/EditorToolbar.hpp"

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "editor/CommandRules.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/MenuItems.hpp"
#include "editor/ToolbarLayout.hpp"
#include "editor/WindowToolbar.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/StateKeys.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

// The gap a fixed space leaves between items.
constexpr int kSpaceWidth = 12;

// Fills a header bar with a centred title and the toolbar items whose ids the settings store. The
// constructor and every changed list go through place(), which clears the bar and has build() make
// one widget per known id from the table below. A click either activates a named action or asks
// for the current controller at that moment and hands it the command. Because rebuilt widgets
// start without the window's state, a settings change ends by having the controller validate
// again.
struct ItemLook {
    const char* id;
    const char* icon;
    const char* label;
    const char* toolTip;
};

// An id needs a row here to get a button: build() makes nothing for an id it cannot find, the
// fixed space aside. Labels and tooltips are looked up through Localization when the button is
// built.
constexpr ItemLook kLooks[] = {
    {"textStyle", "format-text-bold-symbolic", "Text Style", "Text Style"},
    {"lists", "view-list-bullet-symbolic", "Lists", "Lists"},
    {"insert", "list-add-symbolic", "Insert", "Insert"},
    {"task", "checkbox-checked-symbolic", "Checklist", "Checklist"},
    {"link", "insert-link-symbolic", "Link", "Link (Ctrl+K)"},
    {"image", "insert-image-symbolic", "Image", "Insert Image (Shift+Ctrl+Alt+I)"},
    {"quote", "format-indent-more-symbolic", "Quote", "Quote (Ctrl+Alt+Q)"},
    {"typography", "preferences-desktop-font-symbolic", "Typography", "Typography (Ctrl+T)"},
    {"sourceMode", "text-x-generic-symbolic", "Source", "Markdown Source (Ctrl+/)"},
    {"headings", "view-list-symbolic", "Headings", "Headings"},
    {"find", "edit-find-symbolic", "Find", "Find (Ctrl+F)"},
    {"statistics", "dialog-information-symbolic", "Statistics", "Document Statistics (Ctrl+Alt+I)"},
    {"ai", "starred-symbolic", "AI Actions", "Show AI Actions (Shift+Ctrl+R)"},
    {ToolbarLayout::kToggleSidebar, "sidebar-show-symbolic", "Sidebar", "Show Sidebar"},
};

const ItemLook* lookOf(std::string_view id) {
    for (const auto& look : kLooks)
        if (look.id == id) return &look;
    return nullptr;
}

}  // namespace

struct EditorToolbar::Widgets {
    Gtk::Label* title = nullptr;
    Gtk::Label* subtitle = nullptr;
};

EditorToolbar::EditorToolbar(Gtk::HeaderBar& bar, const EditorServices& services, Current current)
    : bar_(bar), services_(services), current_(std::move(current)), parts_(std::make_unique<Widgets>()) {
    auto& p = *parts_;
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    titles->set_valign(Gtk::Align::CENTER);
    p.title = Gtk::make_managed<Gtk::Label>();
    p.title->add_css_class("title");
    p.title->set_ellipsize(Pango::EllipsizeMode::END);
    p.subtitle = Gtk::make_managed<Gtk::Label>();
    p.subtitle->add_css_class("subtitle");
    p.subtitle->add_css_class("numeric");
    p.subtitle->set_visible(false);
    titles->append(*p.title);
    titles->append(*p.subtitle);
    bar.set_title_widget(*titles);
    // Runs before the change signal is connected, since storedItems() may write a repaired list
    // and that write should not call back into a toolbar still under construction.
    place(storedItems(services.defaults));
    settingsWatch_ = services.defaults.signalChanged().connect([this] { settingsChanged(); });
}

// The connected lambda holds a bare this, so it must be cut off before the members go.
EditorToolbar::~EditorToolbar() { settingsWatch_.disconnect(); }

void EditorToolbar::place(std::vector<std::string> ids) {
    for (const auto& [id, widget] : widgets_) bar_.remove(*widget);
    widgets_.clear();
    ids_ = std::move(ids);
    // Items before the last flexible space stand at the start, the others at the end; the
    // title takes the middle. A header bar has no separators that track the columns.
    const auto last = std::find(ids_.rbegin(), ids_.rend(), std::string(ToolbarLayout::kFlexibleSpace));
    // The split is the index of the last flexible space. For {find, flexible space, ai} the
    // reverse distance is 2, so split is 1: find goes to the start and ai to the end. Without a
    // flexible space it is the list's size, and everything stands at the start.
    const std::size_t split = last == ids_.rend() ? ids_.size() : static_cast<std::size_t>(ids_.rend() - last) - 1;
    std::vector<Gtk::Widget*> end;
    for (std::size_t i = 0; i < ids_.size(); ++i) {
        Gtk::Widget* widget = build(ids_[i], services_);
        // An id without a widget is skipped but stays in ids_, so settingsChanged() still compares
        // whole lists.
        if (!widget) continue;
        widgets_.emplace_back(ids_[i], widget);
        if (i < split)
            bar_.pack_start(*widget);
        else
            end.push_back(widget);
    }
    // The first widget packed at the end sits outermost, so packing backwards keeps the stored
    // order from left to right.
    for (auto it = end.rbegin(); it != end.rend(); ++it) bar_.pack_end(**it);
}

void EditorToolbar::settingsChanged() {
    auto ids = shownItems(services_.defaults);
    // The handler is not told which setting changed; an equal list leaves the widgets, and any
    // open menu, alone.
    if (ids == ids_) return;
    place(std::move(ids));
    // The new items take the window's state.
    if (const auto controller = current_ ? current_() : nullptr) controller->validateActions();
}

// Reads the list for a new toolbar and writes a repaired one back, so the migration is stored
// once.
std::vector<std::string> EditorToolbar::storedItems(Defaults& defaults) {
    const auto stored = defaults.find(keys::toolbarItems);
    if (!stored) return ToolbarLayout::defaultItems();
    if (const auto repaired = ToolbarLayout::migrate(*stored)) {
        defaults.set(keys::toolbarItems, *repaired);
        return *repaired;
    }
    return *stored;
}

// The same choice without the write, as it runs inside the change handler, where a set() could
// signal again.
std::vector<std::string> EditorToolbar::shownItems(const Defaults& defaults) {
    const auto stored = defaults.find(keys::toolbarItems);
    if (!stored) return ToolbarLayout::defaultItems();
    return ToolbarLayout::migrate(*stored).value_or(*stored);
}

std::optional<EditorToolbar::Look> EditorToolbar::look(std::string_view id) {
    // Both spaces have a name but an empty icon, and neither has a row in the table.
    if (id == ToolbarLayout::kSpace) return Look{{}, "Space"};
    if (id == ToolbarLayout::kFlexibleSpace) return Look{{}, "Flexible Space"};
    if (const auto* found = lookOf(id)) return Look{found->icon, found->label};
    return std::nullopt;
}

// Returns a managed widget for the bar to own, or null when the id takes no place of its own.
Gtk::Widget* EditorToolbar::build(const std::string& id, const EditorServices& services) {
    if (id == ToolbarLayout::kSpace) {
        auto* gap = Gtk::make_managed<Gtk::Box>();
        gap->set_size_request(kSpaceWidth, -1);
        return gap;
    }
    const auto* look = lookOf(id);
    if (!look) return nullptr;  // spaces, separators, retired and unknown items
    const auto label = Localization::title(look->label);
    Gtk::Widget* widget = nullptr;
    if (id == "textStyle" || id == "lists" || id == "insert" || id == "headings") {
        auto* button = Gtk::make_managed<Gtk::MenuButton>();
        button->set_icon_name(look->icon);
        if (id != "headings")
            // Made on the first opening: a menu's popover builds a widget for every row at once,
            // and the window's first frame shows none of them.
            button->set_create_popup_func([button, id, menus = services.menus] {
                if (id == "textStyle")
                    button->set_menu_model(MenuItems::copies(menus, {"heading1", "heading2", "heading3", "paragraph",
                                                                     "-", "strong", "emphasis", "underline", "strike",
                                                                     "code"}));
                else if (id == "lists")
                    button->set_menu_model(MenuItems::copies(menus, {"bulletList", "orderedList", "taskList"}));
                else
                    button->set_menu_model(MenuItems::submenuCopy(menus, "Insert"));
            });
        else
            // Rebuilt on every opening; dropped again when it closes, so the next opening asks.
            button->set_create_popup_func([this, button] {
                // Asked at each opening instead of being kept, so the headings are those of the
                // controller current then; without one the menu is empty.
                const auto controller = current_ ? current_() : nullptr;
                button->set_menu_model(controller ? controller->windowToolbar().headingsMenu() : Gio::Menu::create());
                if (auto* popover = button->get_popover())
                    popover->signal_closed().connect([button] {
                        // Clearing the model destroys the popover that is still emitting this
                        // signal, so it waits for the idle loop. Tracking the button cancels the
                        // call if a rebuilt toolbar has destroyed it meanwhile.
                        Glib::signal_idle().connect_once(
                            sigc::track_obj([button] { button->set_menu_model({}); }, *button));
                    });
            });
        widget = button;
    } else {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->set_icon_name(look->icon);
        if (const char* action = ToolbarLayout::itemAction(id)) {
            // Enabled as the menus' item is, but where the toolbar's rule says otherwise.
            button->set_action_name(action);
        } else {
            // Items without an action of their own go by id to the window toolbar of the current
            // controller, and do nothing when there is none.
            button->signal_clicked().connect([this, id] {
                if (const auto controller = current_ ? current_() : nullptr) controller->windowToolbar().toolbarCommand(id);
            });
        }
        widget = button;
    }
    widget->set_tooltip_text(Localization::title(look->toolTip));
    // The button shows only an icon, so a screen reader needs the name set here. The -1 ends the
    // property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    if (id == "ai") widget->set_visible(services.defaults.get(keys::aiEnabled));
    return widget;
}

// An id listed twice yields its first widget; validate() reaches both.
Gtk::Widget* EditorToolbar::item(std::string_view id) const {
    for (const auto& [name, widget] : widgets_)
        if (name == id) return widget;
    return nullptr;
}

void EditorToolbar::validate(const CommandFacts& facts, bool aiAllowed) {
    // An item without a rule here keeps its sensitivity, which for a button bound to an action
    // follows that action.
    for (const auto& [id, widget] : widgets_)
        if (const auto enabled = ToolbarLayout::enabled(id, facts, aiAllowed)) widget->set_sensitive(*enabled);
}

void EditorToolbar::setTitle(const std::string& title) { parts_->title->set_text(title); }

void EditorToolbar::setSubtitle(const std::string& subtitle) {
    parts_->subtitle->set_text(subtitle);
    // A hidden label takes no room, so the title alone is centred when there is no subtitle.
    parts_->subtitle->set_visible(!subtitle.empty());
}

std::string EditorToolbar::subtitle() const { return parts_->subtitle->get_text(); }

}  // namespace tovra

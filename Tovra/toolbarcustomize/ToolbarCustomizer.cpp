// ToolbarCustomizer.cpp
#include "toolbarcustomize/ToolbarCustomizer.hpp"

#include <gtkmm.h>

#include "editor/EditorToolbar.hpp"
#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"

namespace tovra {

namespace {

// Builds a modal window with two lists, the items shown and those that may be added, and turns
// clicks in them into stored changes. A click on a row's button is put off to an idle call, which
// asks ToolbarEdits for a changed copy of the layout, stores it and rebuilds both lists from the
// store. Rows are numbered as the user sees them, while layout_ also holds entries without a row,
// so indexOf translates before an edit by position. The lists stay empty until present() fills
// them.
constexpr int kWidth = 380, kHeight = 520, kGap = 6, kMargin = 12;

Gtk::Button* iconButton(const char* icon, const char* label) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_icon_name(icon);
    button->add_css_class("flat");
    const auto title = Localization::title(label);
    button->set_tooltip_text(title);
    // The button shows only an icon, so a screen reader needs the title given separately.
    setAccessibleLabel(*button, title);
    return button;
}

// One item: its icon and label, then its buttons.
Gtk::Box* itemRow(const std::string& id) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kGap);
    box->set_margin(kGap / 2);
    const auto look = EditorToolbar::look(id);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    if (look && !look->icon.empty()) icon->set_from_icon_name(look->icon);
    // The width is reserved even without an icon, so that the labels of the rows line up.
    icon->set_size_request(16, -1);
    box->append(*icon);
    auto* label = Gtk::make_managed<Gtk::Label>(look ? Localization::title(look->label.c_str()) : id);
    label->set_halign(Gtk::Align::START);
    label->set_hexpand(true);
    box->append(*label);
    return box;
}

// Returns the whole section and hands its list out through `list`. The widgets are managed, so the
// list belongs to its parent and the caller's pointer is good only as long as that stands.
Gtk::Widget* section(const char* title, Gtk::ListBox*& list) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kGap);
    auto* heading = Gtk::make_managed<Gtk::Label>(Localization::title(title));
    heading->set_halign(Gtk::Align::START);
    heading->add_css_class("heading");
    box->append(*heading);
    list = Gtk::make_managed<Gtk::ListBox>();
    list->set_selection_mode(Gtk::SelectionMode::NONE);
    list->add_css_class("boxed-list");
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    scroller->set_has_frame(true);
    scroller->set_child(*list);
    box->append(*scroller);
    setAccessibleLabel(*list, Localization::title(title));
    return box;
}

}  // namespace

ToolbarCustomizer::ToolbarCustomizer(Gtk::Window& parent, Defaults& defaults)
    : defaults_(defaults), window_(std::make_unique<Gtk::Window>()) {
    auto& window = *window_;
    window.set_title(Localization::title("Customize Toolbar"));
    window.set_transient_for(parent);
    window.set_modal(true);
    // Closing only hides the window, so Done and Escape leave it ready for the next present().
    window.set_hide_on_close(true);
    window.set_default_size(kWidth, kHeight);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kMargin);
    content->set_margin(kMargin);
    // section() sets shown_ and more_, which refill() uses without a null check.
    content->append(*section("Toolbar Items", shown_));
    content->append(*section("More Items", more_));
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kGap);
    auto* defaultSet = Gtk::make_managed<Gtk::Button>(Localization::title("Use Default Set"));
    // Runs at once, unlike the row buttons: this button is in neither list, so refill() does not
    // destroy it during its own click.
    defaultSet->signal_clicked().connect([this] { useDefaultSet(); });
    defaultSet->set_hexpand(true);
    defaultSet->set_halign(Gtk::Align::START);
    auto* done = Gtk::make_managed<Gtk::Button>(Localization::title("Done"));
    done->add_css_class("suggested-action");
    done->signal_clicked().connect([this] { window_->close(); });
    buttons->append(*defaultSet);
    buttons->append(*done);
    content->append(*buttons);
    window.set_child(*content);
    window.set_default_widget(*done);

    auto keys = Gtk::EventControllerKey::create();
    // Returning false lets other keys go on to the focused widget; the last argument puts this
    // handler before the default one.
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape) return false;
            window_->close();
            return true;
        },
        false);
    window.add_controller(keys);
}

// Defined here because the header only declares Gtk::Window, which unique_ptr must see in full to
// delete.
ToolbarCustomizer::~ToolbarCustomizer() = default;

void ToolbarCustomizer::present() {
    // Nothing here watches the store, so the rows are read anew at each showing.
    refill();
    window_->present();
}

bool ToolbarCustomizer::visible() const { return window_->get_visible(); }

// Positions in the result are the row numbers that remove() and move() take. It is empty until the
// first refill().
ToolbarEdits::Layout ToolbarCustomizer::rows() const {
    ToolbarEdits::Layout rows;
    for (const auto& id : layout_)
        if (ToolbarEdits::listed(id)) rows.push_back(id);
    return rows;
}

// Counts listed entries until it reaches `row`. With flexibleSpace, toggleSidebar,
// sidebarTrackingSeparator, listEdge, flexibleSpace, the two in the middle have no row, so row 2
// gives index 4. A row past the last gives nothing.
std::optional<std::size_t> ToolbarCustomizer::indexOf(std::size_t row) const {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < layout_.size(); ++i)
        if (ToolbarEdits::listed(layout_[i]) && seen++ == row) return i;
    return std::nullopt;
}

void ToolbarCustomizer::remove(std::size_t row) {
    if (const auto index = indexOf(row)) apply(ToolbarEdits::remove(layout_, *index));
}

// Only the sign of `by` counts: the item goes one row, whatever the amount. The target is the
// neighbouring row's index in the whole list, so hidden entries between them are passed in the
// same step; otherwise a click could change the layout with nothing to see.
void ToolbarCustomizer::move(std::size_t row, int by) {
    if (by == 0 || (by < 0 && row == 0)) return;
    const auto from = indexOf(row);
    const auto to = indexOf(by < 0 ? row - 1 : row + 1);
    if (from && to) apply(ToolbarEdits::move(layout_, *from, *to));
}

void ToolbarCustomizer::add(const std::string& id) { apply(ToolbarEdits::add(layout_, id)); }

void ToolbarCustomizer::useDefaultSet() {
    ToolbarEdits::reset(defaults_);
    refill();
}

// An empty `changed` means the edit was refused, so neither the store nor the rows are touched.
// Otherwise layout_ is not set here but read back by refill(), which keeps it equal to what
// current() makes of the store.
void ToolbarCustomizer::apply(const std::optional<ToolbarEdits::Layout>& changed) {
    if (!changed) return;
    ToolbarEdits::store(defaults_, *changed);
    refill();
}

// Tied to window_: when the customizer and its window are destroyed first, the pending change is
// dropped and its captured `this` is not used.
void ToolbarCustomizer::later(std::function<void()> change) {
    // A row's button goes with the rows its change rebuilds, so the change waits for its click to end.
    Glib::signal_idle().connect_once(sigc::track_obj(std::move(change), *window_));
}

void ToolbarCustomizer::refill() {
    layout_ = ToolbarEdits::current(defaults_);
    // Rebuilt from the list: the buttons of a row act on its place, which a change moves.
    while (auto* child = shown_->get_first_child()) shown_->remove(*child);
    while (auto* child = more_->get_first_child()) more_->remove(*child);
    const auto shown = rows();
    for (std::size_t row = 0; row < shown.size(); ++row) {
        auto* box = itemRow(shown[row]);
        auto* up = iconButton("go-up-symbolic", "Move Up");
        // The ends have nowhere to go: of three rows, row 0 cannot go up and row 2 cannot go down,
        // as 2 + 1 < 3 is false. A single row has both buttons off.
        up->set_sensitive(row > 0);
        up->signal_clicked().connect([this, row] { later([this, row] { move(row, -1); }); });
        auto* down = iconButton("go-down-symbolic", "Move Down");
        down->set_sensitive(row + 1 < shown.size());
        down->signal_clicked().connect([this, row] { later([this, row] { move(row, 1); }); });
        auto* gone = iconButton("list-remove-symbolic", "Remove");
        gone->signal_clicked().connect([this, row] { later([this, row] { remove(row); }); });
        box->append(*up);
        box->append(*down);
        box->append(*gone);
        shown_->append(*box);
    }
    for (const auto& id : ToolbarEdits::addable(layout_)) {
        auto* box = itemRow(id);
        auto* plus = iconButton("list-add-symbolic", "Add");
        // `id` is captured by copy, as the vector it comes from is gone when the loop ends.
        plus->signal_clicked().connect([this, id] { later([this, id] { add(id); }); });
        box->append(*plus);
        more_->append(*box);
    }
}

}  // namespace tovra

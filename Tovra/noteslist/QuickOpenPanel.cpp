// QuickOpenPanel.cpp - the panel: where it is shown and when it goes, its keys, its rows and its
// height.
#include "noteslist/QuickOpenPanel.hpp"

#include <gtkmm.h>
#include <pango/pango.h>

#include <algorithm>

#include "noteslist/NotesListStyle.hpp"
#include "noteslist/RowModel.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

/// The panel's width and its field's height; its top edge lies this far below the window's.
constexpr int kPanelWidth = 456;
constexpr int kFieldHeight = 48;
constexpr int kPanelTop = 150;
/// Rows are this high; the panel grows to at most this many, then its list scrolls.
constexpr int kRowHeight = 34;
constexpr std::size_t kMostRows = 8;
constexpr int kListPadding = 12;
constexpr int kNoMatchesHeight = 46;

// The key under which setupRow() hangs a Row on its list item and bindRow() finds it again.
constexpr const char* kQuickOpenCellKey = "tovra-quick-open-cell";

// What bindRow() needs to refill a reused list item. The widgets belong to the item's child box;
// the Row itself is freed with the item, by the destroy function given in setupRow().
struct Row {
    Gtk::Image* icon = nullptr;
    Gtk::Label* label = nullptr;
    std::optional<std::size_t> row;
};

}  // namespace

// The content box is owned here rather than by a host, so it survives being detached from the
// popover or the window. The widgets behind plain pointers are managed by their parents.
struct QuickOpenPanel::Widgets {
    std::unique_ptr<Gtk::Box> content;
    Gtk::Entry* field = nullptr;
    Gtk::Separator* divider = nullptr;
    Gtk::ScrolledWindow* scroll = nullptr;
    Gtk::ListView* view = nullptr;
    Gtk::Label* noMatches = nullptr;
    RowModel rows;
    Glib::RefPtr<Gtk::SingleSelection> selection;
    // Over a window: a popover on its content; without one: a window of its own.
    Gtk::Popover* popover = nullptr;
    Gtk::Widget* popoverParent = nullptr;
    std::unique_ptr<Gtk::Window> window;
    // True while the panel itself takes the popover down, so that the popover's closed signal does
    // not ask the model to close a second time.
    bool closing = false;
};

// The widgets are built before the model, so that its hooks find them in place; until the last
// line model_ is null, which resize() and the field's handler allow for. The caller's `changed`
// and `hide` hooks are replaced by the panel's own.
QuickOpenPanel::QuickOpenPanel(QuickOpenServices services, QuickOpenHooks hooks) : widgets_(std::make_unique<Widgets>()) {
    build();
    hooks.changed = [this] { changed(); };
    hooks.hide = [this] { hidden(); };
    model_ = std::make_unique<QuickOpen>(std::move(services), std::move(hooks));
}

// The model goes first: from then on model_ is null, and a close() from a late signal does
// nothing. Then the content is taken out of both hosts, because the panel owns it and destroys it
// itself.
QuickOpenPanel::~QuickOpenPanel() {
    model_.reset();
    auto& w = *widgets_;
    // A popover still up holds the pointer: it goes down before it goes.
    w.closing = true;
    if (w.popover) {
        w.popover->popdown();
        w.popover->unset_child();
        w.popover->unparent();
    }
    if (w.window) {
        w.window->hide();
        w.window->unset_child();
    }
}

Gtk::Widget& QuickOpenPanel::content() { return *widgets_->content; }

bool QuickOpenPanel::visible() const {
    const auto& w = *widgets_;
    return (w.popover && w.popover->get_visible()) || (w.window && w.window->get_visible());
}

void QuickOpenPanel::build() {
    installNotesListStyle();
    auto& w = *widgets_;
    w.content = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL);
    w.content->set_size_request(kPanelWidth, -1);
    setAccessibleLabel(*w.content, Localization::title("Open Quickly"));

    auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    top->set_size_request(-1, kFieldHeight);
    top->set_margin_start(16);
    top->set_margin_end(16);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("system-search-symbolic");
    icon->set_pixel_size(18);
    icon->add_css_class("dim-label");
    w.field = Gtk::make_managed<Gtk::Entry>();
    w.field->set_has_frame(false);
    w.field->set_hexpand(true);
    w.field->set_valign(Gtk::Align::CENTER);
    w.field->set_placeholder_text(Localization::title("Open Quickly"));
    setAccessibleLabel(*w.field, Localization::title("Open Quickly"));
    w.field->add_css_class("quick-open-field");
    w.field->signal_changed().connect([this] {
        if (model_) model_->setText(widgets_->field->get_text().raw());
    });
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the controller sees a key before the text widget inside the entry,
    // which could otherwise act on it first.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            switch (keyval) {
                case GDK_KEY_Up: case GDK_KEY_KP_Up: move(-1); return true;
                case GDK_KEY_Down: case GDK_KEY_KP_Down: move(1); return true;
                case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: {
                    const auto selected = widgets_->selection->get_selected();
                    if (selected != GTK_INVALID_LIST_POSITION) model_->choose(selected);
                    return true;
                }
                case GDK_KEY_Escape: close(); return true;
                default: return false;
            }
        },
        false);
    w.field->add_controller(keys);
    top->append(*icon);
    top->append(*w.field);

    w.divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    // The wrapper takes a reference of its own (true), since RowModel drops its one in its
    // destructor.
    w.selection = Gtk::SingleSelection::create(Glib::wrap(w.rows.model(), true));
    // Without autoselect the list can have rows and no selected one, so code that reads the
    // selection has to expect GTK_INVALID_LIST_POSITION.
    w.selection->set_autoselect(false);
    w.selection->set_can_unselect(true);
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { setupRow(*item); });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { bindRow(*item); });
    w.view = Gtk::make_managed<Gtk::ListView>(w.selection, factory);
    // The field keeps the keyboard: the rows never take it.
    w.view->set_focusable(false);
    // A click on a row chooses it at once.
    w.view->set_single_click_activate(true);
    w.view->signal_activate().connect([this](guint row) {
        if (model_) model_->choose(static_cast<std::ptrdiff_t>(row));
    });
    w.view->add_css_class("quick-open-results");
    setAccessibleLabel(*w.view, Localization::title("Results"));
    w.scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    w.scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    w.scroll->set_child(*w.view);
    w.noMatches = Gtk::make_managed<Gtk::Label>(Localization::title("No Matches"));
    w.noMatches->add_css_class("dim-label");
    w.noMatches->set_xalign(0);
    w.noMatches->set_margin_start(44);
    w.noMatches->set_size_request(-1, kNoMatchesHeight);
    w.content->append(*top);
    w.content->append(*w.divider);
    w.content->append(*w.scroll);
    w.content->append(*w.noMatches);
    resize();
}

// One content box serves two hosts. It is detached from both and given to the popover or to the
// window; then the field is cleared, the model starts on the request, the host comes up and the
// field takes the focus.
void QuickOpenPanel::show(QuickOpenRequest request, Gtk::Window* over) {
    auto& w = *widgets_;
    w.closing = false;
    // The content moves between the popover and the window of its own.
    if (w.popover && w.popover->get_child() == w.content.get()) w.popover->unset_child();
    if (w.window && w.window->get_child() == w.content.get()) w.window->unset_child();
    // A window without a child is treated like no window: there is nothing to hang the popover on.
    Gtk::Widget* anchor = over ? over->get_child() : nullptr;
    if (anchor) {
        if (w.window) w.window->hide();
        if (!w.popover) {
            w.popover = Gtk::make_managed<Gtk::Popover>();
            w.popover->set_has_arrow(false);
            // Autohide: a click elsewhere, or another window taking the focus, closes it.
            w.popover->set_autohide(true);
            w.popover->set_position(Gtk::PositionType::BOTTOM);
            w.popover->signal_closed().connect([this] {
                if (!widgets_->closing) close();
            });
            // It goes with the window it hangs on; the next showing makes another.
            w.popover->signal_destroy().connect([this] {
                widgets_->popover = nullptr;
                widgets_->popoverParent = nullptr;
            });
        }
        if (w.popoverParent != anchor) {
            if (w.popoverParent) w.popover->unparent();
            w.popover->set_parent(*anchor);
            w.popoverParent = anchor;
        }
        w.popover->set_child(*w.content);
        // The popover hangs below a rectangle of one pixel, at half the anchor's width and 150 -
        // 48 = 102 pixels from its top. The width is read anew at each showing, as the window may
        // have been resized.
        w.popover->set_pointing_to(Gdk::Rectangle(anchor->get_width() / 2, kPanelTop - kFieldHeight, 1, 1));
    } else {
        if (!w.window) {
            w.window = std::make_unique<Gtk::Window>();
            w.window->set_decorated(false);
            w.window->set_resizable(false);
            w.window->set_title(Localization::title("Open Quickly"));
            // This window has no autohide, so losing the active state closes the panel instead.
            // The visibility test keeps a window that is already hidden from closing again.
            w.window->property_is_active().signal_changed().connect([this] {
                if (widgets_->window && widgets_->window->get_visible() && !widgets_->window->is_active()) close();
            });
            // Returning true stops GTK from destroying the window, which is just hidden and serves
            // the next showing.
            w.window->signal_close_request().connect([this] {
                close();
                return true;
            }, false);
        }
        if (w.popover && w.popover->get_visible()) {
            // The panel is moving, not closing: without the flag the popover's closed signal would
            // call close() in the middle of this showing.
            w.closing = true;
            w.popover->popdown();
            w.closing = false;
        }
        w.window->set_child(*w.content);
    }
    w.field->set_text("");
    model_->show(std::move(request));
    if (anchor)
        w.popover->popup();
    else
        w.window->present();
    w.field->grab_focus();
}

// Asks the model to stop; the widgets go down in hidden(), which the model holds as its hide hook.
void QuickOpenPanel::close() {
    if (model_) model_->close();
}

void QuickOpenPanel::hidden() {
    auto& w = *widgets_;
    w.closing = true;
    if (w.popover && w.popover->get_visible()) w.popover->popdown();
    if (w.window && w.window->get_visible()) w.window->hide();
    w.closing = false;
}

void QuickOpenPanel::changed() {
    auto& w = *widgets_;
    // The rows come before the selection, because row 0 has to exist before it can be selected.
    // New results start again at their first row, scrolled to the top.
    w.rows.reset(model_->results().size());
    if (!model_->results().empty()) {
        w.selection->set_selected(0);
        gtk_widget_activate_action(GTK_WIDGET(w.view->gobj()), "list.scroll-to-item", "u", 0u);
    }
    resize();
}

void QuickOpenPanel::resize() {
    auto& w = *widgets_;
    const auto rows = std::min(model_ ? model_->results().size() : 0, kMostRows);
    const bool none = model_ && model_->showsNoMatches();
    w.noMatches->set_visible(none);
    w.divider->set_visible(rows > 0 || none);
    w.scroll->set_visible(rows > 0);
    // Three results give 34 * 3 + 12 = 114 pixels; twenty count as eight, which gives 284 and
    // leaves the rest to scrolling.
    const int height = rows > 0 ? kRowHeight * static_cast<int>(rows) + kListPadding : 0;
    // The minimum is lifted first because GTK wants it no greater than the maximum: going from
    // eight rows to one, a maximum of 46 would meet the old minimum of 284.
    w.scroll->set_min_content_height(-1);
    w.scroll->set_max_content_height(height);
    w.scroll->set_min_content_height(height);
}

void QuickOpenPanel::move(int by) {
    auto& w = *widgets_;
    const auto count = model_->results().size();
    if (count == 0) return;
    const auto selected = w.selection->get_selected();
    // The position is unsigned, so it is widened to long before a step of -1 can take it below
    // zero. With nothing selected either key goes to row 0. At the ends the clamp holds: of five
    // results, row 4 plus 1 is 5 and becomes 4 again.
    long row = selected == GTK_INVALID_LIST_POSITION ? 0 : static_cast<long>(selected) + by;
    row = std::clamp(row, 0L, static_cast<long>(count) - 1);
    w.selection->set_selected(static_cast<guint>(row));
    gtk_widget_activate_action(GTK_WIDGET(w.view->gobj()), "list.scroll-to-item", "u", static_cast<guint>(row));
}

void QuickOpenPanel::setupRow(Gtk::ListItem& item) {
    auto* row = new Row();
    g_object_set_data_full(G_OBJECT(item.gobj()), kQuickOpenCellKey, row, [](gpointer p) { delete static_cast<Row*>(p); });
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    box->set_size_request(-1, kRowHeight);
    box->set_margin_start(4);
    box->set_margin_end(4);
    row->icon = Gtk::make_managed<Gtk::Image>();
    row->icon->set_pixel_size(15);
    row->icon->set_size_request(20, -1);
    row->label = rowLabel(true);
    box->append(*row->icon);
    box->append(*row->label);
    item.set_child(*box);
}

void QuickOpenPanel::bindRow(Gtk::ListItem& item) {
    auto* row = static_cast<Row*>(g_object_get_data(G_OBJECT(item.gobj()), kQuickOpenCellKey));
    const auto index = RowModel::rowOf(G_OBJECT(gtk_list_item_get_item(item.gobj())));
    const auto& results = model_->results();
    if (!row || index >= results.size()) return;
    row->row = index;
    const auto& candidate = *results[index];
    std::string first;
    std::string second;
    const char* icon = "text-x-generic-symbolic";
    if (candidate.heading) {
        // Four spaces for each level below the first: a level 3 heading is indented by eight.
        for (int level = 1; level < candidate.level; ++level) first += "    ";
        first += candidate.display.empty() ? Localization::title("Untitled") : candidate.display;
        icon = "view-list-bullet-symbolic";
    } else {
        first = validUtf8(candidate.file.filename().string());
        // The folder is what lies before the last slash: `notes/work/plan.md` gives `notes/work`.
        // Neither `plan.md` nor `/plan.md` gives one, the latter because its slash is at 0.
        if (const auto slash = candidate.display.rfind('/'); slash != std::string::npos && slash > 0)
            second = candidate.display.substr(0, slash);
        if (candidate.recent != QuickOpen::kNotRecent && !candidate.inRoot) icon = "document-open-recent-symbolic";
    }
    std::string text = first;
    if (!second.empty()) text += "   " + second;
    PangoAttrList* attributes = pango_attr_list_new();
    // Pango counts in bytes, as std::string::size() does, so names with non-ASCII letters need no
    // conversion.
    const auto add = [&](PangoAttribute* attribute, std::size_t start, std::size_t end) {
        addTextAttribute(attributes, attribute, start, end);
    };
    add(pango_attr_size_new(14 * PANGO_SCALE), 0, first.size());
    if (!second.empty()) {
        add(pango_attr_size_new(12 * PANGO_SCALE), first.size(), text.size());
        add(pango_attr_foreground_alpha_new(0xA000), first.size(), text.size());
    }
    row->label->set_text(text);
    // The label takes a reference of its own, so the one made here is dropped next. The new list
    // replaces that of the row shown before.
    gtk_label_set_attributes(row->label->gobj(), attributes);
    pango_attr_list_unref(attributes);
    row->icon->set_from_icon_name(icon);
}

}  // namespace tovra

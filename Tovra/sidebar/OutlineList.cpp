// OutlineList.cpp - the outline's rows: the headings' tree under a tree model, rebuilt whole on
// every reload (the outline model keeps what the user folded and selected).
#include "sidebar/OutlineList.hpp"

#include <gtkmm.h>

#include <unordered_map>

#include "platform/Guarded.hpp"
#include "sidebar/SidebarCells.hpp"
#include "sidebar/TreeItem.hpp"

namespace tovra {

// Flattens a tree of headings into numbered rows and turns calls that name a node into actions on
// a row. reload() wraps the top-level nodes in items and splices them into the top store; the tree
// model asks for a store of children when a row needs one. Calls such as expand() and collapse()
// find the node's position with rowOf(), then fetch its tree row. Positions shift whenever a row
// opens or closes, so they are looked up anew on each call and not kept. Clicks, Return and right
// clicks leave through the hooks, inside runGuarded.
struct OutlineList::Impl {
    explicit Impl(Hooks hooks) : hooks(std::move(hooks)) {}

    Hooks hooks;
    Glib::RefPtr<HeadingStore> top = HeadingStore::create();
    Glib::RefPtr<Gtk::TreeListModel> model;
    Glib::RefPtr<Gtk::SingleSelection> selection;
    Gtk::ScrolledWindow* scroller = nullptr;
    Gtk::ListView* view = nullptr;

    static Glib::RefPtr<HeadingStore> storeOf(const HeadingNode::Nodes& nodes) {
        auto store = HeadingStore::create();
        for (const auto& node : nodes) store->append(HeadingItem::create(node));
        return store;
    }

    // Null when `index` is past the end or the model is not set yet; nodeOf() passes that null on,
    // so callers test only the final result.
    Glib::RefPtr<Gtk::TreeListRow> row(std::size_t index) const {
        return model && index < model->get_n_items() ? model->get_row(static_cast<guint>(index)) : nullptr;
    }

    static std::shared_ptr<HeadingNode> nodeOf(const Glib::RefPtr<Gtk::TreeListRow>& row) {
        const auto item = row ? std::dynamic_pointer_cast<HeadingItem>(row->get_item()) : nullptr;
        return item ? item->node : nullptr;
    }
};

OutlineList::OutlineList(Hooks hooks) : impl_(std::make_unique<Impl>(std::move(hooks))) {
    auto& d = *impl_;
    // The first false at the end keeps the model's items as TreeListRow objects, which row() and
    // nodeOf() rely on; the second leaves new rows collapsed.
    d.model = Gtk::TreeListModel::create(
        d.top,
        [](const Glib::RefPtr<Glib::ObjectBase>& object) -> Glib::RefPtr<Gio::ListModel> {
            const auto item = std::dynamic_pointer_cast<HeadingItem>(object);
            // No model at all makes the row a leaf. An empty store would give it a disclosure that
            // opens onto nothing.
            if (!item || item->node->children.empty()) return {};
            return Impl::storeOf(item->node->children);
        },
        false, false);
    d.selection = Gtk::SingleSelection::create(d.model);
    // With autoselect on, the selection would pick a row by itself, and setting
    // GTK_INVALID_LIST_POSITION in reload() and deselectAll() would not clear it.
    d.selection->set_autoselect(false);
    d.selection->set_can_unselect(true);
    CellHooks cells;
    cells.clicked = [&d](std::size_t row, bool) {
        if (d.hooks.clicked) runGuarded([&] { d.hooks.clicked(row); }, "outline click");
    };
    // The cells take a copy of the hooks, because the next line moves the original away.
    d.view = Gtk::make_managed<Gtk::ListView>(d.selection, makeHeadingCells(cells));
    routeRowInput(*d.view, std::move(cells));
    auto menu = Gtk::GestureClick::create();
    menu->set_button(GDK_BUTTON_SECONDARY);
    menu->signal_pressed().connect([&d](int, double x, double y) {
        if (d.hooks.contextMenu) runGuarded([&] { d.hooks.contextMenu(x, y); }, "outline menu");
    });
    d.view->add_controller(menu);
    d.view->add_css_class("navigation-sidebar");
    setAccessibleLabel(*d.view, "Outline");
    onReturn(*d.view, [&d](bool) {
        const auto position = d.selection->get_selected();
        if (position != GTK_INVALID_LIST_POSITION && d.hooks.activated)
            runGuarded([&] { d.hooks.activated(position); }, "outline activation");
    });
    d.scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    d.scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    d.scroller->set_child(*d.view);
    d.scroller->set_vexpand(true);
    // A reference of our own, given back in the destructor, so the scroller does not depend on the
    // container it is put in.
    d.scroller->reference();
}

OutlineList::~OutlineList() { impl_->scroller->unreference(); }

Gtk::Widget& OutlineList::widget() { return *impl_->scroller; }

Gtk::Widget& OutlineList::listWidget() { return *impl_->view; }

std::shared_ptr<HeadingNode> OutlineList::headingAt(std::size_t row) const { return Impl::nodeOf(impl_->row(row)); }

std::size_t OutlineList::rowCount() const { return impl_->model->get_n_items(); }

void OutlineList::grabFocus() { impl_->view->grab_focus(); }

void OutlineList::reload() {
    auto& d = *impl_;
    d.selection->set_selected(GTK_INVALID_LIST_POSITION);
    std::vector<Glib::RefPtr<HeadingItem>> items;
    if (d.hooks.headings)
        for (const auto& node : d.hooks.headings()) items.push_back(HeadingItem::create(node));
    // One splice swaps the whole top level: with 5 old and 3 new headings it removes 5 at position
    // 0 and inserts 3. Without a `headings` hook the list is simply emptied.
    d.top->splice(0, d.top->get_n_items(), items);
}

bool OutlineList::isExpanded(const HeadingNode& node) const {
    const auto at = rowOf(node);
    const auto row = at ? impl_->row(*at) : nullptr;
    return row && row->get_expanded();
}

// Does nothing for a heading without a row, so parents must be expanded before their children.
void OutlineList::expand(const HeadingNode& node) {
    const auto at = rowOf(node);
    if (const auto row = at ? impl_->row(*at) : nullptr) row->set_expanded(true);
}

void OutlineList::collapse(const HeadingNode& node, bool) {
    // A collapsed row forgets the rows below it, so its descendants are collapsed either way.
    const auto at = rowOf(node);
    if (const auto row = at ? impl_->row(*at) : nullptr) row->set_expanded(false);
}

// Compares node addresses over the visible rows. With A open over B, then C, the rows are 0, 1 and
// 2; once A is collapsed, B has none and C is 1.
std::optional<std::size_t> OutlineList::rowOf(const HeadingNode& node) const {
    const auto count = rowCount();
    for (std::size_t i = 0; i < count; ++i)
        if (Impl::nodeOf(impl_->row(i)).get() == &node) return i;
    return std::nullopt;
}

std::optional<std::size_t> OutlineList::selectedRow() const {
    const auto position = impl_->selection->get_selected();
    if (position == GTK_INVALID_LIST_POSITION) return std::nullopt;
    return position;
}

std::shared_ptr<HeadingNode> OutlineList::selectedHeading() const {
    const auto row = selectedRow();
    return row ? headingAt(*row) : nullptr;
}

void OutlineList::select(std::size_t row) { impl_->selection->set_selected(static_cast<guint>(row)); }

void OutlineList::deselectAll() { impl_->selection->set_selected(GTK_INVALID_LIST_POSITION); }

void OutlineList::scrollTo(std::size_t row) {
    // The position travels through C variable arguments and "u" reads 32 bits, so the cast from
    // std::size_t is needed.
    gtk_widget_activate_action(GTK_WIDGET(impl_->view->gobj()), "list.scroll-to-item", "u", static_cast<guint>(row));
}

bool OutlineList::hasFocus() const {
    auto* view = impl_->view;
    auto* root = view->get_root();
    auto* focus = root ? root->get_focus() : nullptr;
    // Focus usually sits on a row widget inside the view, so descendants count too.
    return focus && (focus == view || focus->is_ancestor(*view));
}

std::optional<ScrollOrigin> OutlineList::scrollOrigin() const {
    const auto h = impl_->scroller->get_hadjustment();
    const auto v = impl_->scroller->get_vadjustment();
    return ScrollOrigin{h ? h->get_value() : 0, v ? v->get_value() : 0};
}

// Adjustments clamp to their range, so an offset taken from a longer list ends at the bottom of a
// shorter one.
void OutlineList::setScrollOrigin(ScrollOrigin origin) {
    if (const auto h = impl_->scroller->get_hadjustment()) h->set_value(origin.x);
    if (const auto v = impl_->scroller->get_vadjustment()) v->set_value(origin.y);
}

}  // namespace tovra

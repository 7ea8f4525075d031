// FileTree.cpp - the folder tree's rows: one list of rows per listed folder, kept up to date by
// splices, under a tree model that asks for a folder's rows when it shows or opens the folder.
#include "sidebar/FileTree.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include <glib.h>

#include "folders/FileNode.hpp"
#include "folders/TreeContext.hpp"
#include "platform/Guarded.hpp"
#include "sidebar/SidebarCells.hpp"
#include "sidebar/SidebarLimits.hpp"
#include "sidebar/TreeItem.hpp"
#include "ui/KeyboardFocus.hpp"

namespace tovra {

namespace {

TreeExpansion::Item expansionItem(TreeItem::Kind kind) {
    switch (kind) {
        case TreeItem::Kind::rootHeader: return TreeExpansion::Item::rootHeader;
        case TreeItem::Kind::tagsHeader: return TreeExpansion::Item::tags;
        default: return TreeExpansion::Item::folder;
    }
}

}  // namespace

struct FileTree::Impl {
    explicit Impl(Hooks hooks) : hooks(std::move(hooks)) {}

    Hooks hooks;
    Glib::RefPtr<TreeStore> top = TreeStore::create();
    Glib::RefPtr<Gtk::TreeListModel> model;
    Glib::RefPtr<Gtk::SingleSelection> selection;
    Gtk::ListView* view = nullptr;
    std::shared_ptr<FileNode> shownRoot;
    // The item of each shown node and the rows of each folder asked for, kept while shown.
    std::unordered_map<const FileNode*, Glib::RefPtr<TreeItem>> items;
    std::unordered_map<const FileNode*, std::pair<std::shared_ptr<FileNode>, Glib::RefPtr<TreeStore>>> stores;
    mutable std::unordered_map<const FileNode*, std::size_t> rowIndex;
    mutable bool rowIndexValid = false;
    // Rows expanded or collapsed by the sidebar itself are not reported as the user's.
    int quiet = 0;
    // The content of every bound cell, by its list item.
    std::unordered_map<Gtk::ListItem*, Gtk::Widget*> cells;
    // The Tags group: one header item for the tree's life, its rows, and the item of each tag.
    Glib::RefPtr<TreeItem> tagsHeader = TreeItem::tagsHeader();
    Glib::RefPtr<TreeStore> tagsStore = TreeStore::create();
    std::unordered_map<const TagList::Node*, Glib::RefPtr<TreeItem>> tagItems;
    // A new root's first level past its first screenful, taken in over the next turns: GTK's
    // list makes a widget for each of up to 200 rows at once, which would hold up the frame.
    struct Fill {
        Glib::RefPtr<TreeStore> store;
        std::vector<Glib::RefPtr<TreeItem>> rows;
        std::size_t next = 0;
    };
    std::optional<Fill> fill;
    sigc::connection fillTurn;

    bool listView() const { return hooks.listView && hooks.listView(); }
    const TagList* tags() const { return hooks.tags ? hooks.tags() : nullptr; }

    Glib::RefPtr<TreeItem> tagItem(const std::shared_ptr<TagList::Node>& tag) {
        auto& item = tagItems[tag.get()];
        if (!item) item = TreeItem::tagRow(tag);
        return item;
    }

    /// The group's rows from the index's roots: all new items, so every tag starts closed.
    void fillTags() {
        tagItems.clear();
        std::vector<Glib::RefPtr<TreeItem>> rows;
        if (const auto* list = tags())
            for (const auto& root : list->roots()) rows.push_back(tagItem(root));
        tagsStore->splice(0, tagsStore->get_n_items(), rows);
    }

    /// Shows the group's header below the root's exactly while there is a root and a group.
    void placeTagsHeader() {
        const bool shown = top->get_n_items() > 1;
        const bool wanted = shownRoot && tags();
        if (wanted == shown) return;
        if (wanted) {
            fillTags();
            top->append(tagsHeader);
        } else {
            top->remove(1);
        }
    }

    Glib::RefPtr<TreeItem> itemFor(const std::shared_ptr<FileNode>& node) {
        auto& item = items[node.get()];
        if (!item) item = TreeItem::create(TreeItem::Kind::file, node);
        return item;
    }

    /// The rows a folder shows, in order.
    std::vector<Glib::RefPtr<TreeItem>> wantedRows(const std::shared_ptr<FileNode>& node) {
        std::vector<Glib::RefPtr<TreeItem>> wanted;
        if (node->children())
            for (const auto& child : *node->children())
                if (!listView() || child->isDirectory()) wanted.push_back(itemFor(child));
        return wanted;
    }

    /// How many rows fill the list's height.
    std::size_t screenful() const {
        const int height = view ? view->get_height() : 0;
        return height > 0 ? static_cast<std::size_t>(height / kShortestRow) + 1 : kFirstScreenRows;
    }

    /// Puts the first screenful of `rows` in the empty `store` now, the rest by turns.
    void beginFill(const Glib::RefPtr<TreeStore>& store, std::vector<Glib::RefPtr<TreeItem>> rows) {
        cancelFill();
        const auto first = std::min(rows.size(), screenful());
        store->splice(0, 0, std::vector(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(first)));
        if (first == rows.size()) return;
        fill = Fill{store, std::move(rows), first};
        // Below the frames' priority, so that each slice is drawn before the next.
        fillTurn = Glib::signal_idle().connect([this] {
            bool more = false;
            runGuarded([&] { more = fillSlice(); }, "tree fill");
            if (!more) fill.reset();
            return more;
        });
    }

    /// Takes rows for a slice's length; whether some are left.
    bool fillSlice() {
        const auto end = std::chrono::steady_clock::now() + kFillSlice;
        while (fill) {
            const auto store = fill->store;
            const auto from = fill->rows.begin() + static_cast<std::ptrdiff_t>(fill->next);
            const auto count = std::min(kFillChunk, fill->rows.size() - fill->next);
            std::vector<Glib::RefPtr<TreeItem>> chunk(from, from + static_cast<std::ptrdiff_t>(count));
            fill->next += count;
            if (fill->next == fill->rows.size()) fill.reset();
            store->splice(store->get_n_items(), 0, chunk);
            if (std::chrono::steady_clock::now() >= end) break;
        }
        return fill.has_value();
    }

    /// Takes the rest of the fill at once: every row position is the whole level's.
    void completeFill() {
        if (!fill) return;
        const auto store = fill->store;
        std::vector<Glib::RefPtr<TreeItem>> rest(fill->rows.begin() + static_cast<std::ptrdiff_t>(fill->next),
                                                 fill->rows.end());
        cancelFill();
        store->splice(store->get_n_items(), 0, rest);
    }

    void cancelFill() {
        fill.reset();
        fillTurn.disconnect();
    }

    /// `position`, a row shown now, as it is once the fill is complete.
    std::size_t afterFill(std::size_t position) {
        if (!fill) return position;
        const auto shown = row(position);
        completeFill();
        return shown ? shown->get_position() : position;
    }

    /// Splices the folder's rows into the order of its node's children. Rows that stay in
    /// order are left alone (the longest such run); a row that must move is taken out and put
    /// back, opened again as it was.
    void sync(const std::shared_ptr<FileNode>& node, TreeStore& store) {
        if (fill && fill->store.get() == &store) completeFill();
        const auto wanted = wantedRows(node);
        std::unordered_map<const TreeItem*, std::size_t> place;
        for (std::size_t i = 0; i < wanted.size(); ++i) place.emplace(wanted[i].get(), i);
        for (guint i = store.get_n_items(); i-- > 0;)
            if (!place.count(store.get_item(i).get())) store.remove(i);

        // The rows already in place: the longest run whose wanted places increase.
        const guint count = store.get_n_items();
        std::vector<std::size_t> at(count);
        for (guint i = 0; i < count; ++i) at[i] = place.at(store.get_item(i).get());
        std::vector<std::size_t> tails, tailIndex, previous(count, SIZE_MAX);
        for (std::size_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(std::lower_bound(tails.begin(), tails.end(), at[i]) - tails.begin());
            if (k == tails.size()) {
                tails.push_back(at[i]);
                tailIndex.push_back(i);
            } else {
                tails[k] = at[i];
                tailIndex[k] = i;
            }
            previous[i] = k > 0 ? tailIndex[k - 1] : SIZE_MAX;
        }
        std::vector<bool> stays(count, false);
        for (auto i = tailIndex.empty() ? SIZE_MAX : tailIndex.back(); i != SIZE_MAX; i = previous[i]) stays[i] = true;

        std::vector<std::shared_ptr<FileNode>> reopen;
        for (guint i = count; i-- > 0;) {
            if (stays[i]) continue;
            const auto item = store.get_item(i);
            const auto open = openBelow(*item);
            reopen.insert(reopen.begin(), open.begin(), open.end());
            store.remove(i);
        }
        for (guint i = 0; i < wanted.size(); ++i)
            if (i >= store.get_n_items() || store.get_item(i) != wanted[i]) store.insert(i, wanted[i]);
        // A renamed item that kept its place keeps its cell, which shows the old name until it is
        // bound again: a change of selection would do that, but the open note's row is selected.
        for (const auto& item : wanted)
            if (item->node->path() != item->shownPath) item->refill.emit();
        for (const auto& folder : reopen) {
            const auto row = rowOfNode(*folder);
            if (!row || row->get_expanded()) continue;
            ++quiet;
            row->set_expanded(true);
            --quiet;
        }
    }

    /// The open folders at and below the item's row, parents first.
    std::vector<std::shared_ptr<FileNode>> openBelow(const TreeItem& item) {
        std::vector<std::shared_ptr<FileNode>> open;
        if (!item.node || !item.node->isDirectory()) return open;
        const auto& rows = index();
        const auto found = rows.find(item.node.get());
        if (found == rows.end()) return open;
        const auto first = model->get_row(static_cast<guint>(found->second));
        if (!first || !first->get_expanded()) return open;
        open.push_back(item.node);
        const auto depth = first->get_depth();
        for (auto i = static_cast<guint>(found->second) + 1; i < model->get_n_items(); ++i) {
            const auto row = model->get_row(i);
            if (!row || row->get_depth() <= depth) break;
            const auto below = itemOf(row);
            if (row->get_expanded() && below && below->node) open.push_back(below->node);
        }
        return open;
    }

    Glib::RefPtr<Gtk::TreeListRow> rowOfNode(const FileNode& node) {
        const auto& rows = index();
        const auto found = rows.find(&node);
        return found == rows.end() ? nullptr : model->get_row(static_cast<guint>(found->second));
    }

    Glib::RefPtr<TreeStore> storeFor(const std::shared_ptr<FileNode>& node) {
        auto& entry = stores[node.get()];
        if (!entry.second) {
            entry = {node, TreeStore::create()};
            if (node == shownRoot) {
                beginFill(entry.second, wantedRows(node));
                return entry.second;
            }
        }
        // A fill under way brings the rows to the node's children already: they change only
        // through a relisting, which completes it first.
        if (fill && fill->store == entry.second) return entry.second;
        sync(node, *entry.second);
        return entry.second;
    }

    Glib::RefPtr<Gio::ListModel> childrenOf(const Glib::RefPtr<Glib::ObjectBase>& object) {
        Glib::RefPtr<Gio::ListModel> result;
        runGuarded(
            [&] {
                const auto item = std::dynamic_pointer_cast<TreeItem>(object);
                if (item && item->kind == TreeItem::Kind::tagsHeader) {
                    result = tagsStore;
                    return;
                }
                if (item && item->kind == TreeItem::Kind::tag) {
                    // Child tags, then (unless the notes list shows them) the notes tagged so.
                    auto store = TreeStore::create();
                    for (const auto& child : item->tag->children) store->append(tagItem(child));
                    if (!listView())
                        for (const auto& file : item->tag->files) store->append(TreeItem::taggedRow(file));
                    if (store->get_n_items() > 0) result = store;
                    return;
                }
                if (!item || !item->node || !item->node->isDirectory()) return;
                if (item->kind == TreeItem::Kind::file && listView()) {
                    const auto context = hooks.context();
                    if (!item->node->holdsFolders(context)) return;
                }
                result = storeFor(item->node);
            },
            "tree rows");
        return result;
    }

    /// Lists a folder the first time it is opened.
    void opened(const std::shared_ptr<FileNode>& node) {
        if (!node->children()) node->load(hooks.context());
        if (const auto found = stores.find(node.get()); found != stores.end()) sync(node, *found->second.second);
    }

    Glib::RefPtr<Gtk::TreeListRow> row(std::size_t index) const {
        return model && index < model->get_n_items() ? model->get_row(static_cast<guint>(index)) : nullptr;
    }

    static Glib::RefPtr<TreeItem> itemOf(const Glib::RefPtr<Gtk::TreeListRow>& row) {
        return row ? std::dynamic_pointer_cast<TreeItem>(row->get_item()) : nullptr;
    }

    const std::unordered_map<const FileNode*, std::size_t>& index() const {
        if (!rowIndexValid) {
            rowIndex.clear();
            const auto count = model ? model->get_n_items() : 0;
            for (guint i = 0; i < count; ++i) {
                const auto item = itemOf(model->get_row(i));
                // The root's header row stands for the root node.
                if (item && item->node) rowIndex.emplace(item->node.get(), i);
            }
            rowIndexValid = true;
        }
        return rowIndex;
    }

    /// The Tags group's header row, found without row positions.
    Glib::RefPtr<Gtk::TreeListRow> tagsHeaderRow() const {
        return top->get_n_items() > 1 ? model->get_child_row(1) : nullptr;
    }

    /// Calls `visit` with each tag row under open parents, parents first, until it returns true.
    void eachTagRow(const std::function<bool(const Glib::RefPtr<Gtk::TreeListRow>&, const TreeItem&)>& visit) const {
        const auto header = tagsHeaderRow();
        if (!header || !header->get_expanded()) return;
        std::vector<Glib::RefPtr<Gtk::TreeListRow>> open{header};
        while (!open.empty()) {
            const auto parent = open.back();
            open.pop_back();
            const auto children = parent->get_children();
            const auto count = children ? children->get_n_items() : 0;
            std::vector<Glib::RefPtr<Gtk::TreeListRow>> below;
            for (guint i = 0; i < count; ++i) {
                const auto child = parent->get_child_row(i);
                const auto item = itemOf(child);
                if (!item || item->kind != TreeItem::Kind::tag) continue;
                if (visit(child, *item)) return;
                if (child->get_expanded()) below.push_back(child);
            }
            open.insert(open.end(), below.rbegin(), below.rend());
        }
    }

    Glib::RefPtr<Gtk::TreeListRow> tagRowOf(const TagList::Node& tag) const {
        Glib::RefPtr<Gtk::TreeListRow> found;
        eachTagRow([&](const auto& row, const TreeItem& item) {
            if (item.tag.get() != &tag) return false;
            found = row;
            return true;
        });
        return found;
    }

    /// The row under the point: the bound cell that holds the widget there.
    std::optional<std::size_t> rowAt(double x, double y) const {
        auto* picked = view->pick(x, y);
        if (!picked) return std::nullopt;
        for (const auto& [item, content] : cells)
            if (auto* cell = content->get_parent(); cell && (picked == cell || picked->is_ancestor(*cell)) &&
                                                    item->get_position() != GTK_INVALID_LIST_POSITION)
                return item->get_position();
        return std::nullopt;
    }

    /// Forgets the items and rows of nodes no longer in the tree.
    void prune() {
        std::unordered_set<const FileNode*> shown;
        if (shownRoot) {
            shown.insert(shownRoot.get());
            for (const auto& folder : shownRoot->loadedDescendants()) shown.insert(folder.get());
            std::vector<const FileNode*> listed(shown.begin(), shown.end());
            for (const auto* folder : listed)
                if (folder->children())
                    for (const auto& child : *folder->children()) shown.insert(child.get());
        }
        std::erase_if(items, [&](const auto& entry) { return !shown.count(entry.first); });
        std::erase_if(stores, [&](const auto& entry) { return !shown.count(entry.first); });
    }
};

FileTree::FileTree(Hooks hooks) : impl_(std::make_unique<Impl>(std::move(hooks))) {
    auto& d = *impl_;
    d.model = Gtk::TreeListModel::create(
        d.top, [&d](const Glib::RefPtr<Glib::ObjectBase>& item) { return d.childrenOf(item); }, false, false);
    d.model->signal_items_changed().connect([&d](guint, guint, guint) { d.rowIndexValid = false; });
    d.selection = Gtk::SingleSelection::create(d.model);
    d.selection->set_autoselect(false);
    d.selection->set_can_unselect(true);
    d.selection->set_selected(GTK_INVALID_LIST_POSITION);

    CellHooks cells;
    cells.expandedChanged = [&d](const Glib::RefPtr<Gtk::TreeListRow>& row) {
        if (d.quiet > 0) return;
        const auto item = Impl::itemOf(row);
        if (!item || item->kind == TreeItem::Kind::tag || item->kind == TreeItem::Kind::taggedFile) return;
        runGuarded(
            [&] {
                const bool open = row->get_expanded();
                if (open && item->kind == TreeItem::Kind::file) d.opened(item->node);
                if (d.hooks.expansionChanged)
                    d.hooks.expansionChanged(expansionItem(item->kind), open);
            },
            "tree expansion");
    };
    cells.clicked = [&d](std::size_t row, bool command) {
        if (d.hooks.clicked) runGuarded([&] { d.hooks.clicked(d.afterFill(row), command); }, "tree click");
    };
    cells.dragged = [&d](std::size_t row) -> std::optional<std::filesystem::path> {
        return d.hooks.dragged ? d.hooks.dragged(d.afterFill(row)) : std::nullopt;
    };
    cells.tagsPartial = [&d] {
        const auto* tags = d.tags();
        return tags && tags->partial();
    };
    cells.bound = [&d](Gtk::ListItem& item, Gtk::Widget& content, bool bound) {
        if (bound)
            d.cells[&item] = &content;
        else
            d.cells.erase(&item);
    };
    d.view = Gtk::make_managed<Gtk::ListView>(d.selection, makeTreeCells(cells));
    routeRowInput(*d.view, std::move(cells));
    auto menu = Gtk::GestureClick::create();
    menu->set_button(GDK_BUTTON_SECONDARY);
    menu->signal_pressed().connect([&d](int, double x, double y) {
        if (!d.hooks.contextMenu) return;
        runGuarded(
            [&] {
                d.completeFill();
                d.hooks.contextMenu(d.rowAt(x, y), x, y);
            },
            "tree menu");
    });
    d.view->add_controller(menu);
    // Bubbling: a field editing a row's name keeps these keys for its own words.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [&d](guint key, guint, Gdk::ModifierType state) {
            const auto mods = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK |
                                       Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK);
            if ((key != GDK_KEY_Delete && key != GDK_KEY_KP_Delete && key != GDK_KEY_BackSpace) ||
                mods != Gdk::ModifierType::CONTROL_MASK || !d.hooks.trash)
                return false;
            runGuarded(d.hooks.trash, "tree trash key");
            return true;
        },
        false);
    d.view->add_controller(keys);
    // Space before the rows' own binding, which would select the row; a name field keeps it.
    auto space = Gtk::EventControllerKey::create();
    space->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    space->signal_key_pressed().connect(
        [&d](guint key, guint, Gdk::ModifierType state) {
            const auto mods = state & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK |
                                       Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SUPER_MASK);
            if (key != GDK_KEY_space || mods != Gdk::ModifierType(0) || !d.hooks.quickLook) return false;
            auto* root = d.view->get_root();
            if (Gtk::Widget* focus = root ? root->get_focus() : nullptr; focus && GTK_IS_EDITABLE(focus->gobj()))
                return false;
            bool taken = false;
            runGuarded([&] { taken = d.hooks.quickLook(); }, "tree quick look");
            return taken;
        },
        false);
    d.view->add_controller(space);
    d.view->add_css_class("navigation-sidebar");
    setAccessibleLabel(*d.view, "Files");
    // Clicks act on their own; a double click is not an activation on top of them.
    onReturn(*d.view, [&d](bool command) {
        d.completeFill();
        const auto position = d.selection->get_selected();
        if (position != GTK_INVALID_LIST_POSITION && d.hooks.activated)
            runGuarded([&] { d.hooks.activated(position, command); }, "tree activation");
    });
    // The list view belongs to the widget tree of the sidebar; keep it while the tree lives.
    d.view->reference();
}

FileTree::~FileTree() {
    impl_->cancelFill();
    impl_->view->unreference();
}

Gtk::Widget& FileTree::widget() { return *impl_->view; }

void FileTree::reload() {
    auto& d = *impl_;
    d.cancelFill();
    d.selection->set_selected(GTK_INVALID_LIST_POSITION);
    d.top->remove_all();
    d.items.clear();
    d.stores.clear();
    d.shownRoot = d.hooks.root ? d.hooks.root() : nullptr;
    if (d.shownRoot) d.top->append(TreeItem::create(TreeItem::Kind::rootHeader, d.shownRoot));
    d.placeTagsHeader();
}

void FileTree::syncListed() {
    auto& d = *impl_;
    d.completeFill();
    if (d.hooks.root && d.hooks.root() != d.shownRoot) {
        reload();
        return;
    }
    d.prune();
    d.placeTagsHeader();
    // Parents first, so that a folder's row exists before its own rows change.
    std::vector<std::shared_ptr<FileNode>> folders;
    if (d.shownRoot) {
        folders.push_back(d.shownRoot);
        for (auto& folder : d.shownRoot->loadedDescendants()) folders.push_back(std::move(folder));
    }
    for (const auto& folder : folders)
        if (const auto found = d.stores.find(folder.get()); found != d.stores.end())
            d.sync(folder, *found->second.second);
}

void FileTree::syncFolder(const FileNode& folder) {
    auto& d = *impl_;
    if (const auto found = d.stores.find(&folder); found != d.stores.end())
        d.sync(found->second.first, *found->second.second);
}

void FileTree::forgetGone() {
    auto& d = *impl_;
    d.completeFill();
    d.prune();
    d.placeTagsHeader();
}

bool FileTree::filling() const { return impl_->fill.has_value(); }

std::shared_ptr<FileNode> FileTree::nodeAt(std::size_t row, bool* header) const {
    // The root's header is the first row whatever the fill.
    if (row > 0) impl_->completeFill();
    const auto item = Impl::itemOf(impl_->row(row));
    if (header) *header = item && item->kind == TreeItem::Kind::rootHeader;
    return item ? item->node : nullptr;
}

std::size_t FileTree::rowCount() const {
    impl_->completeFill();
    return impl_->model->get_n_items();
}

std::optional<std::size_t> FileTree::selectedRow() const {
    impl_->completeFill();
    const auto position = impl_->selection->get_selected();
    if (position == GTK_INVALID_LIST_POSITION) return std::nullopt;
    return position;
}

std::shared_ptr<FileNode> FileTree::selectedNode() const {
    impl_->completeFill();
    const auto position = impl_->selection->get_selected();
    if (position == GTK_INVALID_LIST_POSITION) return nullptr;
    bool header = false;
    auto node = nodeAt(position, &header);
    return header ? nullptr : node;
}

bool FileTree::hasFocus() const { return KeyboardFocus::within(GTK_WIDGET(impl_->view->gobj())); }

void FileTree::grabFocus() { impl_->view->grab_focus(); }

std::optional<std::size_t> FileTree::rowAt(double x, double y) const {
    impl_->completeFill();
    return impl_->rowAt(x, y);
}

Gtk::Widget* FileTree::rowWidget(std::size_t row) const {
    impl_->completeFill();
    for (const auto& [item, content] : impl_->cells)
        if (item->get_position() == row) return content;
    return nullptr;
}

bool FileTree::rootExpanded() const {
    const auto row = impl_->row(0);
    return row && row->get_expanded();
}

void FileTree::setRootExpanded(bool expanded) {
    auto& d = *impl_;
    const auto row = d.row(0);
    if (!row || row->get_expanded() == expanded) return;
    ++d.quiet;
    row->set_expanded(expanded);
    --d.quiet;
    if (d.hooks.expansionChanged) d.hooks.expansionChanged(TreeExpansion::Item::rootHeader, expanded);
}

bool FileTree::isExpanded(const FileNode& node) const {
    impl_->completeFill();
    const auto at = rowOf(node);
    const auto row = at ? impl_->row(*at) : nullptr;
    return row && row->get_expanded();
}

void FileTree::expand(const FileNode& node) {
    impl_->completeFill();
    auto& d = *impl_;
    const auto at = rowOf(node);
    const auto row = at ? d.row(*at) : nullptr;
    const auto item = Impl::itemOf(row);
    if (!row || !item || row->get_expanded()) return;
    if (item->kind == TreeItem::Kind::file) d.opened(item->node);
    ++d.quiet;
    row->set_expanded(true);
    --d.quiet;
    // Told like the user's own: what the sidebar opens to reveal a document is saved too, and
    // restoring keeps itself from saving one level up.
    if (d.hooks.expansionChanged) d.hooks.expansionChanged(expansionItem(item->kind), true);
}

void FileTree::collapse(const FileNode& node) {
    impl_->completeFill();
    auto& d = *impl_;
    const auto at = rowOf(node);
    const auto row = at ? d.row(*at) : nullptr;
    if (!row || !row->get_expanded()) return;
    ++d.quiet;
    row->set_expanded(false);
    --d.quiet;
    if (d.hooks.expansionChanged) d.hooks.expansionChanged(TreeExpansion::Item::folder, false);
}

std::optional<std::size_t> FileTree::rowOf(const FileNode& node) const {
    impl_->completeFill();
    const auto& index = impl_->index();
    const auto found = index.find(&node);
    if (found == index.end()) return std::nullopt;
    return found->second;
}

void FileTree::select(std::size_t row) {
    impl_->completeFill();
    impl_->selection->set_selected(static_cast<guint>(row));
}

void FileTree::deselectAll() { impl_->selection->set_selected(GTK_INVALID_LIST_POSITION); }

void FileTree::scrollTo(std::size_t row) {
    impl_->completeFill();
    gtk_widget_activate_action(GTK_WIDGET(impl_->view->gobj()), "list.scroll-to-item", "u", static_cast<guint>(row));
}

std::vector<std::shared_ptr<FileNode>> FileTree::collapsedFolders() const {
    impl_->completeFill();
    std::vector<std::shared_ptr<FileNode>> result;
    const auto count = rowCount();
    for (std::size_t i = 0; i < count; ++i) {
        const auto row = impl_->row(i);
        const auto item = Impl::itemOf(row);
        if (item && item->kind == TreeItem::Kind::file && item->node->isDirectory() && row->is_expandable() &&
            !row->get_expanded())
            result.push_back(item->node);
    }
    return result;
}

std::optional<std::filesystem::path> FileTree::selectedTaggedFile() const {
    impl_->completeFill();
    const auto position = impl_->selection->get_selected();
    if (position == GTK_INVALID_LIST_POSITION) return std::nullopt;
    return taggedFileAt(position);
}

void FileTree::expandTags() {
    auto& d = *impl_;
    const auto row = d.tagsHeaderRow();
    if (!row || row->get_expanded()) return;
    ++d.quiet;
    row->set_expanded(true);
    --d.quiet;
    if (d.hooks.expansionChanged) d.hooks.expansionChanged(TreeExpansion::Item::tags, true);
}

std::optional<std::size_t> FileTree::tagsRow() const {
    impl_->completeFill();
    const auto& d = *impl_;
    // The group's header follows the root's row and its open rows.
    const auto count = rowCount();
    for (std::size_t i = count; i-- > 0;) {
        const auto row = d.row(i);
        if (row && row->get_depth() == 0) {
            const auto item = Impl::itemOf(row);
            return item && item->kind == TreeItem::Kind::tagsHeader ? std::optional(i) : std::nullopt;
        }
    }
    return std::nullopt;
}

bool FileTree::tagsExpanded() const {
    const auto row = impl_->tagsHeaderRow();
    return row && row->get_expanded();
}

std::shared_ptr<const TagList::Node> FileTree::tagAt(std::size_t row) const {
    impl_->completeFill();
    const auto item = Impl::itemOf(impl_->row(row));
    return item && item->kind == TreeItem::Kind::tag ? item->tag : nullptr;
}

std::optional<std::filesystem::path> FileTree::taggedFileAt(std::size_t row) const {
    impl_->completeFill();
    const auto item = Impl::itemOf(impl_->row(row));
    if (!item || item->kind != TreeItem::Kind::taggedFile) return std::nullopt;
    return item->tagged->path;
}

std::optional<std::size_t> FileTree::rowOfTag(const TagList::Node& tag) const {
    impl_->completeFill();
    const auto row = impl_->tagRowOf(tag);
    if (!row) return std::nullopt;
    return row->get_position();
}

bool FileTree::isTagExpanded(const TagList::Node& tag) const {
    const auto row = impl_->tagRowOf(tag);
    return row && row->get_expanded();
}

void FileTree::setTagExpanded(const TagList::Node& tag, bool expanded) {
    auto& d = *impl_;
    const auto row = d.tagRowOf(tag);
    if (!row || row->get_expanded() == expanded) return;
    ++d.quiet;
    row->set_expanded(expanded);
    --d.quiet;
}

void FileTree::toggle(std::size_t index) {
    auto& d = *impl_;
    d.completeFill();
    const auto row = d.row(index);
    const auto item = Impl::itemOf(row);
    if (!row || !item || item->kind == TreeItem::Kind::rootHeader) return;
    if (item->kind == TreeItem::Kind::file) {
        if (row->get_expanded())
            collapse(*item->node);
        else
            expand(*item->node);
        return;
    }
    // Told to the cells' handler like a click on the disclosure.
    row->set_expanded(!row->get_expanded());
}

void FileTree::reloadTags() {
    auto& d = *impl_;
    d.placeTagsHeader();
    if (d.top->get_n_items() < 2) return;
    // Found through the rows themselves, so that a new root's first level keeps filling.
    std::unordered_set<std::string> open;
    d.eachTagRow([&](const auto& row, const TreeItem& item) {
        if (row->get_expanded()) open.insert(item.tag->key);
        return false;
    });
    d.fillTags();
    if (const auto* tags = d.tags(); tags && !open.empty())
        for (const auto& root : tags->roots())
            for (const auto* node : root->tree())
                if (open.count(node->key)) setTagExpanded(*node, true);
    // The header's tooltip tells whether the index is partial.
    for (const auto& [cell, content] : d.cells) {
        const auto item = Impl::itemOf(std::dynamic_pointer_cast<Gtk::TreeListRow>(cell->get_item()));
        if (item != d.tagsHeader) continue;
        const auto* tags = d.tags();
        setRowTooltip(*content, tagsHeaderTooltip(tags && tags->partial()));
    }
}

}  // namespace tovra

// FolderSearchView+Cells.cpp - the results list: the tree of the search's rows, made anew on
// each reload, and the cells of header, file and line rows with the matches in bold.
#include "noteslist/FolderSearchView.hpp"

#include <pango/pango.h>

#include "noteslist/FolderSearchViewWidgets.hpp"
#include "noteslist/NotesListStyle.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

// A GListStore holds only GObjects, so each row of the search is wrapped in one of these. The
// pointer is borrowed: no finalize is set, and dropping the wrapper leaves the row itself
// untouched in the search.
struct TovraSearchItem {
    GObject parent;
    const tovra::FolderSearch::Item* item;
};
struct TovraSearchItemClass {
    GObjectClass parent;
};
// The macro declares the class_init and init functions below as static at global scope and finds
// them by name, so they must stay outside the namespace and keep these names.
G_DEFINE_TYPE(TovraSearchItem, tovra_search_item, G_TYPE_OBJECT)
static void tovra_search_item_class_init(TovraSearchItemClass*) {}
// GObject zero-fills a new instance, so item is null until newSearchItem sets it.
static void tovra_search_item_init(TovraSearchItem*) {}

namespace tovra {

namespace {

constexpr const char* kSearchCellKey = "tovra-search-cell";
// Text that is not a match, and a file's folder, is drawn lighter.
constexpr guint16 kDimAlpha = 0xA000;

// Wraps the rows in a new store, whose one reference goes to the caller; both uses in reload pass
// it on to the tree list model. No rows give an empty store, not null.
GListModel* storeOf(const std::vector<const FolderSearch::Item*>& items) {
    GListStore* store = g_list_store_new(tovra_search_item_get_type());
    for (const auto* item : items) {
        GObject* object = newSearchItem(item);
        g_list_store_append(store, object);
        // The store took a reference of its own, so the one from newSearchItem is dropped;
        // otherwise each reload would leak its wrappers.
        g_object_unref(object);
    }
    return G_LIST_MODEL(store);
}

std::string withNumber(const char* english, std::int64_t n) {
    std::string text = Localization::title(english);
    // Replaced as text, never used as a format: a translation cannot inject conversions.
    if (const auto at = text.find("%lld"); at != std::string::npos) text.replace(at, 4, std::to_string(n));
    return text;
}

// "name  folder", the folder lighter.
void showFile(Gtk::Label& label, const fs::path& file, const std::string& folder) {
    // File names are plain bytes on disk, while GTK and Pango take only UTF-8. The length is read
    // after the conversion because attribute ranges count bytes of the text shown: "a.md" in
    // "Notes" becomes "a.md  Notes", dimmed from byte 4 to byte 11.
    std::string text = validUtf8(file.filename().string());
    const auto nameEnd = text.size();
    if (!folder.empty()) text += "  " + validUtf8(folder);
    PangoAttrList* attributes = pango_attr_list_new();
    if (!folder.empty()) addTextAttribute(attributes, pango_attr_foreground_alpha_new(kDimAlpha), nameEnd, text.size());
    label.set_text(text);
    // The label keeps its own reference to the list, so the one made here is dropped afterwards.
    gtk_label_set_attributes(label.gobj(), attributes);
    pango_attr_list_unref(attributes);
}

}  // namespace

GObject* newSearchItem(const FolderSearch::Item* item) {
    auto* object = static_cast<TovraSearchItem*>(g_object_new(tovra_search_item_get_type(), nullptr));
    object->item = item;
    return G_OBJECT(object);
}

// The cast is unchecked, so object must be null or come from newSearchItem. The pointer is read
// before the unref, which may free the wrapper; the row belongs to the search and stays valid
// after it.
const FolderSearch::Item* searchItemOf(gpointer object, bool consume) {
    if (!object) return nullptr;
    const auto* item = reinterpret_cast<TovraSearchItem*>(object)->item;
    if (consume) g_object_unref(object);
    return item;
}

// Runs in the constructor before the search exists, so the reload at its end shows an empty list.
// That call also makes the tree, which fieldKey, rowOf and itemAt use without testing it for null.
void FolderSearchView::buildResults() {
    auto& w = *widgets_;
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { setupCell(*item); });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { bindCell(*item); });
    w.tree = nullptr;
    w.selection = Gtk::SingleSelection::create();
    // With autoselect on, the selection would jump to a row as soon as the model had one; both
    // settings are needed for the list to have no selected row after a reload.
    w.selection->set_autoselect(false);
    w.selection->set_can_unselect(true);
    w.view = Gtk::make_managed<Gtk::ListView>(w.selection, factory);
    w.view->add_css_class("search-results");
    setAccessibleLabel(*w.view, Localization::title("Search Results"));
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter) return false;
            const auto selected = widgets_->selection->get_selected();
            // The position counts the rows now shown, children of expanded rows included, as
            // itemAt and rowOf do.
            if (selected != GTK_INVALID_LIST_POSITION && search_) search_->activate(selected);
            // Return is consumed even with nothing selected, so the list view never acts on it by
            // itself.
            return true;
        },
        false);
    // In the capture phase the key arrives here before the focused row's own handling of Return.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    w.view->add_controller(keys);
    w.scroll = std::make_unique<Gtk::ScrolledWindow>();
    w.scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    w.scroll->set_child(*w.view);
    w.scroll->set_vexpand(true);
    reload();
}

void FolderSearchView::reload() {
    auto& w = *widgets_;
    // Rows are shown anew, all collapsed and none selected; the items point into the search,
    // which keeps them until its next reload.
    GListModel* root = storeOf(search_ ? search_->kids(nullptr) : std::vector<const FolderSearch::Item*>());
    // The model takes over the reference to root. The first FALSE (passthrough) makes its items
    // GtkTreeListRow objects, which bindCell and itemAt rely on; the second (autoexpand) leaves
    // the rows collapsed.
    GtkTreeListModel* tree = gtk_tree_list_model_new(
        root, FALSE, FALSE,
        [](gpointer object, gpointer self) -> GListModel* {
            const auto* item = searchItemOf(object, false);
            auto* view = static_cast<FolderSearchView*>(self);
            // Null makes the row a leaf without an arrow. GTK asks for children whenever it needs
            // them, and search_ is null before the constructor has made it and again once the
            // destructor has dropped it.
            if (!item || !FolderSearch::expandable(*item) || !view->search_) return nullptr;
            return storeOf(view->search_->kids(item));
        },
        this, nullptr);
    // The true makes the wrapper take a reference of its own, so the one from
    // gtk_tree_list_model_new remains for w.tree.
    w.selection->set_model(Glib::wrap(G_LIST_MODEL(tree), true));
    w.selection->set_selected(GTK_INVALID_LIST_POSITION);
    // The old tree is dropped only after the selection has moved to the new one; its wrappers
    // point to rows the search may no longer keep.
    if (w.tree) g_object_unref(w.tree);
    w.tree = tree;
}

void FolderSearchView::setupCell(Gtk::ListItem& item) {
    auto* cell = new Cell();
    // The cell lives and dies with its list item through the destroy function. Its widget pointers
    // are borrowed; the widgets belong to the item's child.
    g_object_set_data_full(G_OBJECT(item.gobj()), kSearchCellKey, cell, [](gpointer p) { delete static_cast<Cell*>(p); });
    cell->expander = Gtk::make_managed<Gtk::TreeExpander>();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    cell->icon = Gtk::make_managed<Gtk::Image>();
    cell->icon->set_size_request(18, -1);
    cell->text = rowLabel();
    cell->count = Gtk::make_managed<Gtk::Label>();
    cell->count->add_css_class("search-match-count");
    cell->count->set_margin_end(4);
    box->append(*cell->icon);
    box->append(*cell->text);
    box->append(*cell->count);
    cell->expander->set_child(*box);
    // A click on a row opens its file at the match.
    auto click = Gtk::GestureClick::create();
    click->signal_released().connect([this, cell](int presses, double, double) {
        // The second release of a double click arrives with presses at 2, so the file is not
        // opened twice.
        if (presses == 1 && cell->row && search_) search_->activate(static_cast<std::ptrdiff_t>(*cell->row));
    });
    cell->expander->add_controller(click);
    item.set_child(*cell->expander);
}

void FolderSearchView::bindCell(Gtk::ListItem& listItem) {
    auto* cell = static_cast<Cell*>(g_object_get_data(G_OBJECT(listItem.gobj()), kSearchCellKey));
    // This item is lent by the list item and must not be released, unlike the one from
    // gtk_tree_list_row_get_item below, which comes with a reference that searchItemOf consumes.
    auto* treeRow = GTK_TREE_LIST_ROW(gtk_list_item_get_item(listItem.gobj()));
    if (!cell || !treeRow) return;
    cell->row = listItem.get_position();
    gtk_tree_expander_set_list_row(cell->expander->gobj(), treeRow);
    const auto* item = searchItemOf(gtk_tree_list_row_get_item(treeRow), true);
    if (!item) return;
    listItem.set_selectable(FolderSearch::selectable(*item));
    auto& text = *cell->text;
    // List items are reused for other rows as the list scrolls, so whatever the last row may have
    // left, such as bold runs, count, icon or tooltip, is cleared before the kind fills in its
    // own.
    gtk_label_set_attributes(text.gobj(), nullptr);
    cell->count->set_visible(false);
    cell->icon->set_visible(false);
    cell->expander->set_tooltip_text("");
    std::string label;
    using Kind = FolderSearch::Item::Kind;
    switch (item->kind) {
        case Kind::namesHeader:
            label = withNumber("File Names: %lld", static_cast<std::int64_t>(search_->names().size()));
            text.set_text(label);
            break;
        case Kind::summary:
            label = search_->summary().text;
            text.set_text(label);
            break;
        case Kind::nameHit:
        case Kind::group: {
            const bool group = item->kind == Kind::group;
            // The kind tells which derived type the row really has; the file and folder are
            // members of each type, so each needs its own cast.
            const auto& file = group ? static_cast<const FolderSearch::Group*>(item)->file
                                     : static_cast<const FolderSearch::NameHit*>(item)->file;
            const auto& folder = group ? static_cast<const FolderSearch::Group*>(item)->folder
                                       : static_cast<const FolderSearch::NameHit*>(item)->folder;
            showFile(text, file, folder);
            label = text.get_text();
            cell->icon->set_from_icon_name("text-x-generic-symbolic");
            cell->icon->set_visible(true);
            cell->expander->set_tooltip_text(validUtf8(file.string()));
            if (group) {
                const auto lines = static_cast<const FolderSearch::Group*>(item)->lines.size();
                cell->count->set_text(std::to_string(lines));
                cell->count->set_visible(true);
                // The count sits in a label of its own, so it is added for screen readers: "a.md
                // Notes, 3".
                label += ", " + std::to_string(lines);
            }
            break;
        }
        case Kind::line: {
            const auto* line = static_cast<const FolderSearch::Line*>(item);
            const auto snippet = FolderSearch::snippet(line->text, line->ranges);
            PangoAttrList* attributes = pango_attr_list_new();
            // The whole snippet is dimmed first and each match is then lifted to full alpha and
            // made bold. For "find the cat" with a run from 9 to 12, bytes 0 to 9 stay light and
            // "cat" stands out.
            addTextAttribute(attributes, pango_attr_foreground_alpha_new(kDimAlpha), 0, snippet.text.size());
            for (const auto& run : snippet.bold) {
                addTextAttribute(attributes, pango_attr_foreground_alpha_new(0xFFFF), run.start, run.end);
                addTextAttribute(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD), run.start, run.end);
            }
            text.set_text(snippet.text);
            gtk_label_set_attributes(text.gobj(), attributes);
            pango_attr_list_unref(attributes);
            label = snippet.text;
            cell->expander->set_tooltip_text(withNumber("Line %lld", line->line));
            break;
        }
    }
    // The expander is the outermost widget of the cell, so its accessible name speaks for the
    // whole row.
    setAccessibleLabel(*cell->expander, label);
}

}  // namespace tovra

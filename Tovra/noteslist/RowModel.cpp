// RowModel.cpp - the GObject types behind RowModel: a row item holding its number, and the model
// that makes them on demand and keeps each for as long as its row number exists, so that a
// selection holding an item keeps pointing at the same row.
#include "noteslist/RowModel.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <vector>

struct TovraRow {
    GObject parent;
    guint row;
};
struct TovraRowClass {
    GObjectClass parent;
};
G_DEFINE_TYPE(TovraRow, tovra_row, G_TYPE_OBJECT)
static void tovra_row_class_init(TovraRowClass*) {}
static void tovra_row_init(TovraRow*) {}

struct TovraRows {
    GObject parent;
    std::vector<GObject*>* items;  // made on first request; null until then
};
struct TovraRowsClass {
    GObjectClass parent;
};

static GType tovra_rows_item_type(GListModel*) { return tovra_row_get_type(); }

static guint tovra_rows_n_items(GListModel* model) {
    return static_cast<guint>(reinterpret_cast<TovraRows*>(model)->items->size());
}

static gpointer tovra_rows_get_item(GListModel* model, guint position) {
    auto& items = *reinterpret_cast<TovraRows*>(model)->items;
    if (position >= items.size()) return nullptr;
    if (!items[position]) {
        auto* row = static_cast<TovraRow*>(g_object_new(tovra_row_get_type(), nullptr));
        row->row = position;
        items[position] = G_OBJECT(row);
    }
    return g_object_ref(items[position]);
}

static void tovra_rows_model_init(GListModelInterface* iface) {
    iface->get_item_type = tovra_rows_item_type;
    iface->get_n_items = tovra_rows_n_items;
    iface->get_item = tovra_rows_get_item;
}

G_DEFINE_TYPE_WITH_CODE(TovraRows, tovra_rows, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_LIST_MODEL, tovra_rows_model_init))

static void clearItems(std::vector<GObject*>& items) {
    for (auto* item : items)
        if (item) g_object_unref(item);
    items.clear();
}

static void tovra_rows_finalize(GObject* object) {
    auto* self = reinterpret_cast<TovraRows*>(object);
    clearItems(*self->items);
    delete self->items;
    G_OBJECT_CLASS(tovra_rows_parent_class)->finalize(object);
}
static void tovra_rows_class_init(TovraRowsClass* klass) { G_OBJECT_CLASS(klass)->finalize = tovra_rows_finalize; }
static void tovra_rows_init(TovraRows* self) { self->items = new std::vector<GObject*>(); }

namespace tovra {

RowModel::RowModel() : model_(G_LIST_MODEL(g_object_new(tovra_rows_get_type(), nullptr))) {}

RowModel::~RowModel() { g_object_unref(model_); }

std::size_t RowModel::size() const noexcept { return reinterpret_cast<TovraRows*>(model_)->items->size(); }

void RowModel::reset(std::size_t count) {
    auto& items = *reinterpret_cast<TovraRows*>(model_)->items;
    const auto removed = static_cast<guint>(items.size());
    // The rows that stay keep their items: the view then keeps their widgets and binds them
    // again instead of making new ones.
    for (std::size_t i = count; i < items.size(); ++i)
        if (items[i]) g_object_unref(items[i]);
    items.resize(count, nullptr);
    if (removed || count) g_list_model_items_changed(model_, 0, removed, static_cast<guint>(count));
}

void RowModel::splice(std::size_t first, std::size_t removed, std::size_t added) {
    auto& items = *reinterpret_cast<TovraRows*>(model_)->items;
    first = std::min(first, items.size());
    removed = std::min(removed, items.size() - first);
    if (!removed && !added) return;
    for (std::size_t i = first; i < first + removed; ++i)
        if (items[i]) g_object_unref(items[i]);
    const auto at = items.begin() + static_cast<std::ptrdiff_t>(first);
    items.erase(at, at + static_cast<std::ptrdiff_t>(removed));
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(first), added, nullptr);
    if (removed != added)
        for (std::size_t i = first + added; i < items.size(); ++i)
            if (items[i]) reinterpret_cast<TovraRow*>(items[i])->row = static_cast<guint>(i);
    g_list_model_items_changed(model_, static_cast<guint>(first), static_cast<guint>(removed),
                               static_cast<guint>(added));
}

std::size_t RowModel::rowOf(GObject* item) { return item ? reinterpret_cast<TovraRow*>(item)->row : 0; }

}  // namespace tovra

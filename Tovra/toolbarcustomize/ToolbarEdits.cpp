// ToolbarEdits.cpp
#include "toolbarcustomize/ToolbarEdits.hpp"

#include <algorithm>

#include "editor/EditorToolbar.hpp"
#include "editor/ToolbarLayout.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"

namespace tovra::ToolbarEdits {

namespace {

// Filters and edits the toolbar's item list as plain values. Each edit works on a copy and returns
// it, or nothing when refused, so the caller's layout stays as it was. Only store and reset write
// to the settings; a caller reads with current, edits, then stores the result.
bool allowed(std::string_view id) {
    const auto& items = ToolbarLayout::allowedItems();
    return std::find(items.begin(), items.end(), id) != items.end();
}

bool contains(const Layout& layout, std::string_view id) {
    return std::find(layout.begin(), layout.end(), id) != layout.end();
}

}  // namespace

bool listed(std::string_view id) { return allowed(id) && EditorToolbar::look(id).has_value(); }

bool repeatable(std::string_view id) { return id == ToolbarLayout::kSpace || id == ToolbarLayout::kFlexibleSpace; }

// Looks for copies among the entries collected so far, so the first one keeps its place: find,
// space, find, space becomes find, space, space.
Layout current(const Defaults& defaults) {
    Layout layout;
    for (const auto& id : EditorToolbar::shownItems(defaults))
        if (allowed(id) && (repeatable(id) || !contains(layout, id))) layout.push_back(id);
    return layout;
}

Layout addable(const Layout& layout) {
    Layout items;
    for (const auto& id : ToolbarLayout::allowedItems())
        if (listed(id) && (repeatable(id) || !contains(layout, id))) items.push_back(id);
    return items;
}

std::optional<Layout> remove(const Layout& layout, std::size_t index) {
    if (index >= layout.size()) return std::nullopt;
    auto changed = layout;
    changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(index));
    return changed;
}

// `to` is the place in the finished list, since the entry is taken out before it is put in. Moving
// 0 to 2 in a, b, c leaves b, c, then inserts at the end: b, c, a.
std::optional<Layout> move(const Layout& layout, std::size_t from, std::size_t to) {
    if (from >= layout.size() || to >= layout.size()) return std::nullopt;
    auto changed = layout;
    auto id = std::move(changed[from]);
    changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(from));
    changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(to), std::move(id));
    return changed;
}

std::optional<Layout> add(const Layout& layout, std::string_view id) {
    // Checked here too, so a caller need not pick `id` from addable().
    if (!allowed(id) || (!repeatable(id) && contains(layout, id))) return std::nullopt;
    auto changed = layout;
    changed.emplace_back(id);
    return changed;
}

void store(Defaults& defaults, const Layout& layout) { defaults.set(keys::toolbarItems, layout); }

void reset(Defaults& defaults) { defaults.remove(keys::toolbarItems); }

}  // namespace tovra::ToolbarEdits

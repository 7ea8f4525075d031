// ToolbarEdits.hpp - the changes a user makes to the toolbar's item list: what may be added,
// removing, moving and adding an item, the default set, and the list as stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

class Defaults;

namespace ToolbarEdits {

using Layout = std::vector<std::string>;

/// Whether the list shows `id` to the user: the items the toolbar draws and the spaces. The
/// others (the list edge, the sidebar separator) keep their places unseen.
bool listed(std::string_view id);
/// Whether `id` may stand more than once: the spaces.
bool repeatable(std::string_view id);

/// The list as the user edits it: the stored list, repaired, without identifiers that are not
/// allowed and without second copies of an item.
Layout current(const Defaults& defaults);
/// The listed items that may be added to `layout`, in the allowed order; the spaces always.
Layout addable(const Layout& layout);

/// `layout` without its entry `index`; nothing when there is none.
std::optional<Layout> remove(const Layout& layout, std::size_t index);
/// `layout` with its entry `from` moved to stand at `to`; nothing when either is outside it.
std::optional<Layout> move(const Layout& layout, std::size_t from, std::size_t to);
/// `layout` with `id` at its end; nothing when `id` is not allowed or is there already.
std::optional<Layout> add(const Layout& layout, std::string_view id);

/// Stores `layout`; every window's toolbar follows.
void store(Defaults& defaults, const Layout& layout);
/// Drops the stored list, so the toolbar shows the default set.
void reset(Defaults& defaults);

}  // namespace ToolbarEdits

}  // namespace tovra

// NameField.hpp - a text field in a popover for typing a new name in place: the keys and the
// closing that end it, shared by every in-place rename.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Gtk {
class Entry;
class Popover;
}  // namespace Gtk

namespace tovra {

/// Ends the edit of `entry` inside `popover` through `finish`: Enter and leaving the field (the
/// popover closing) give the typed text, Escape gives nothing. `finish` can be called twice, as
/// its own popdown closes the popover: it acts on the first call only.
void wireNameField(Gtk::Popover& popover, Gtk::Entry& entry,
                   const std::function<void(std::optional<std::string>)>& finish);

}  // namespace tovra

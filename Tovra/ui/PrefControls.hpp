// PrefControls.hpp - controls bound to one settings key each: they show the key's value (stored,
// else registered, else the control's fallback), write the key the moment the user changes them,
// and follow changes made elsewhere without writing them back.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ui/Segments.hpp"

namespace Gtk {
class CheckButton;
class DropDown;
class Entry;
class Switch;
class TextView;
}  // namespace Gtk

namespace tovra {

class Defaults;

/// Each control is owned by the widget tree and its binding lives as long as the widget. A
/// stored value that is none of a choice control's values selects nothing and is left as it is.
/// A greyed control (set_sensitive(false)) or a hidden row keeps its key's value.
namespace PrefControls {

Gtk::Switch& makeSwitch(Defaults& defaults, const std::string& key, bool fallback);
Gtk::CheckButton& makeCheck(Defaults& defaults, const std::string& key, const std::string& title, bool fallback);
Gtk::DropDown& makeDropDown(Defaults& defaults, const std::string& key, std::vector<PrefChoice> choices,
                            const nlohmann::json& fallback);
Segments& makeSegments(Defaults& defaults, const std::string& key, const std::string& title,
                       std::vector<PrefChoice> choices, const nlohmann::json& fallback,
                       ControlSize size = ControlSize::regular);
Gtk::Entry& makeEntry(Defaults& defaults, const std::string& key, const std::string& fallback,
                      const std::string& placeholder = {});
Gtk::TextView& makeTextView(Defaults& defaults, const std::string& key, const std::string& fallback);

}  // namespace PrefControls
}  // namespace tovra

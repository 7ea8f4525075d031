// KeyMap.cpp
#include "menus/KeyMap.hpp"

#include <array>
#include <utility>

namespace tovra::KeyMap {

namespace {

// Control chords cannot keep Control: Command already became Ctrl, so Ctrl+Cmd+S would be Save
// and Ctrl+X would be Cut. Each gets a free Linux chord here; full screen takes the desktop's F11.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kExplicit{{
    {"New Quick Note", "<Primary><Shift><Alt>n"},
    {"Next Change", "<Primary><Shift><Alt>Down"},
    {"Previous Change", "<Primary><Shift><Alt>Up"},
    {"Promote Heading", "<Primary><Shift><Alt>equal"},
    {"Demote Heading", "<Primary><Shift><Alt>minus"},
    {"Mark as Checked", "<Primary><Alt>x"},
    {"Code", "<Primary>grave"},
    {"Image…", "<Primary><Shift><Alt>i"},
    {"Show Sidebar", "<Primary><Shift><Alt>s"},
    {"Files", "<Primary><Shift><Alt>1"},
    {"Outline", "<Primary><Shift><Alt>2"},
    {"Enter Full Screen", "F11"},
}};

constexpr std::array<std::string_view, 6> kFocus{"Cut", "Copy", "Paste", "Select All", "Undo", "Redo"};

// GTK's accelerator syntax wants punctuation by key name. Keys not listed, such as "n", "F8" or
// "Up", pass through as written.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kKeyNames{{
    {",", "comma"}, {"=", "equal"}, {"-", "minus"}, {"+", "plus"}, {"/", "slash"},
    {"[", "bracketleft"}, {"]", "bracketright"}, {"\\", "backslash"}, {"`", "grave"},
    {":", "colon"}, {";", "semicolon"}, {".", "period"}, {"0", "0"}, {"'", "apostrophe"},
}};

bool consume(std::string_view& keys, std::string_view prefix) {
    // A prefix is taken only when something is left behind it, so a key always remains: "cmd++"
    // loses "cmd+" and keeps "+".
    if (keys.size() <= prefix.size() || keys.substr(0, prefix.size()) != prefix) return false;
    keys.remove_prefix(prefix.size());
    return true;
}

}  // namespace

std::string accelerator(std::string_view identifier, std::string_view keys) {
    // Tested before the table, because two items share the identifier "Image…": the one under
    // Export To has no keys and must not take the chord of the one under Insert.
    if (keys.empty()) return {};
    for (const auto& [name, accel] : kExplicit)
        if (name == identifier) return std::string(accel);
    std::string mods;
    bool cmd = false, shift = false, opt = false, ctrl = false;
    // Repeats until a pass removes nothing, so modifiers may come in any order: "opt+cmd+k" loses
    // "opt+" in the first pass and "cmd+" in the second, and becomes "<Primary><Alt>k".
    for (bool more = true; more;) {
        more = false;
        if (consume(keys, "cmd+")) more = cmd = true;
        if (consume(keys, "shift+")) more = shift = true;
        if (consume(keys, "opt+")) more = opt = true;
        if (consume(keys, "ctrl+")) more = ctrl = true;
    }
    if (ctrl) mods += "<Control>";
    if (cmd) mods += "<Primary>";
    if (shift) mods += "<Shift>";
    if (opt) mods += "<Alt>";
    std::string key(keys);
    // Compares with `keys`, not with the changed `key`, so at most one name is put in: "cmd+-"
    // ends as "<Primary>minus".
    for (const auto& [symbol, name] : kKeyNames)
        if (symbol == keys) key = name;
    return mods + key;
}

bool goesToFocus(std::string_view identifier) {
    for (const auto name : kFocus)
        if (name == identifier) return true;
    return false;
}

}  // namespace tovra::KeyMap

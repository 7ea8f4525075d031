// ExportProfiles.cpp
#include "export/ExportProfiles.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "export/Pandoc.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"

namespace tovra::ExportProfiles {

namespace {

using Kind = ExportFormat::Kind;

// The order of the rows is the order formats() lists them in. `localized` tells whether `title` is
// a key to translate or a name shown as it stands, as "PDF" is.
struct BuiltIn {
    const char* id;
    const char* title;
    bool localized;
    Kind kind;
};
constexpr BuiltIn kBuiltIns[] = {
    {"html", "HTML", false, Kind::html},
    {"plainHTML", "HTML (Without Styles)", true, Kind::plainHTML},
    {"pdf", "PDF", false, Kind::pdf},
    {"docx", "Word", true, Kind::docx},
    {"rtf", "Rich Text", true, Kind::rtf},
    {"rtfd", "Rich Text with Pictures", true, Kind::rtfd},
    {"png", "Image", true, Kind::png},
};

// Keeps Pandoc's writers apart from the built-in identifiers: a writer "docx" is stored as
// "pandoc:docx" and cannot be taken for "docx". formats() and format() must join the two parts
// alike, or a listed format would not be found again.
constexpr std::string_view kPandocPrefix = "pandoc:";

// White space by the Unicode property: GLib's test covers the separators and the ASCII controls,
// not the next-line control.
bool isSpace(gunichar c) { return g_unichar_isspace(c) || c == 0x85; }

}  // namespace

const std::vector<FormatEntry>& formats() {
    // Titles are translated on the first call and then stay, so a later change of language does
    // not reach them. The vector is never changed afterwards, which lets callers keep the
    // reference.
    static const std::vector<FormatEntry> all = [] {
        std::vector<FormatEntry> out;
        for (const auto& entry : kBuiltIns)
            out.push_back({entry.id, entry.localized ? Localization::title(entry.title) : entry.title});
        for (const auto& row : Pandoc::exports)
            out.push_back({std::string(kPandocPrefix) + row.writer, Localization::format("%@ (Pandoc)", {row.title})});
        return out;
    }();
    return all;
}

std::string formatTitle(const std::optional<std::string>& id) {
    if (!id) return {};
    for (const auto& entry : formats())
        if (entry.id == *id) return entry.title;
    return {};
}

std::optional<ExportFormat> format(const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    // The result carries the row's index in Pandoc::exports, while the profile stores the writer's
    // name. Reordering that table therefore leaves stored profiles valid.
    for (std::size_t row = 0; row < Pandoc::exports.size(); ++row)
        if (*id == std::string(kPandocPrefix) + Pandoc::exports[row].writer) return ExportFormat{Kind::pandoc, row};
    for (const auto& entry : kBuiltIns)
        if (*id == entry.id) return ExportFormat{entry.kind};
    return std::nullopt;
}

// Walks the text once, gathering one argument in `current`. Quotes only switch a mode and do not
// end an argument, so neighbouring pieces join: -V 'a b'c "" gives three arguments, -V, a bc and
// an empty one.
std::vector<std::string> arguments(std::string_view text, const std::string& home) {
    std::vector<std::string> out;
    std::string current;
    // Tells an empty argument from no argument: "" sets it without adding a character, while a run
    // of spaces leaves it false and yields nothing.
    bool started = false;
    char quote = 0;
    bool escaped = false;
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at < end) {
        // One character; a byte that is no UTF-8 is taken as it is.
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        // GLib answers -1 for an invalid sequence and -2 for one cut short. Either moves on by a
        // single byte, so the loop always advances and the byte is copied unchanged.
        const char* next = (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) ? at + 1 : g_utf8_next_char(at);
        if (next > end) next = end;
        const std::string_view character(at, next - at);
        at = next;
        // Tested before everything else, so an escaped quote, space or backslash is plain text and
        // changes no mode.
        if (escaped) {
            current += character;
            escaped = false;
        } else if (character == "\\" && quote != '\'') {
            // The backslash itself is dropped, inside double quotes too: "a\b" gives ab. As the
            // last character it adds nothing but still starts an argument.
            escaped = true;
            started = true;
        } else if (quote) {
            // Only the mark that opened the quotation closes it, so the apostrophe in "it's" is
            // kept as text.
            if (character.size() == 1 && character[0] == quote)
                quote = 0;
            else
                current += character;
        } else if (character == "\"" || character == "'") {
            quote = character[0];
            started = true;
        } else if (c != static_cast<gunichar>(-1) && c != static_cast<gunichar>(-2) && isSpace(c)) {
            if (started) out.push_back(std::move(current));
            current.clear();
            started = false;
        } else {
            current += character;
            started = true;
        }
    }
    // The end of the text ends the last argument as white space would, even when a quotation is
    // still open.
    if (started) out.push_back(std::move(current));
    // Runs after the split, when the quotes are gone, so '~/x' is expanded as well. With home
    // /home/u, ~/f.lua becomes /home/u/f.lua; ~other and --out=~/f stay as they are.
    for (auto& argument : out)
        if (argument == "~" || argument.starts_with("~/")) argument.replace(0, 1, home);
    return out;
}

std::vector<std::string> arguments(const std::optional<std::string>& text) {
    return arguments(text.value_or(std::string()), g_get_home_dir());
}

std::vector<ExportProfile> fromJson(const std::optional<nlohmann::json>& value) {
    if (!value || !value->is_array()) return {};
    std::vector<ExportProfile> out;
    for (const auto& element : *value) {
        // One unfit element empties the whole result and not just its own place, so positions in
        // the list never shift silently.
        if (!element.is_object()) return {};
        ExportProfile profile;
        for (const auto& [key, item] : element.items()) {
            if (!item.is_string()) return {};
            // Keys are taken whatever their name, so entries unknown to this code survive a read
            // followed by a write.
            profile[key] = item.get<std::string>();
        }
        out.push_back(std::move(profile));
    }
    return out;
}

nlohmann::json toJson(const std::vector<ExportProfile>& profiles) {
    // Starts as an array because a default JSON value is null: an empty list must be stored as [].
    auto out = nlohmann::json::array();
    for (const auto& profile : profiles) out.push_back(nlohmann::json(profile));
    return out;
}

std::vector<ExportProfile> read(const Defaults& defaults) { return fromJson(defaults.value(keys::exportProfiles.name)); }

void write(Defaults& defaults, const std::vector<ExportProfile>& profiles) {
    // A stored value of another shape reads as no profiles and is replaced by the first change.
    if (read(defaults) == profiles) return;
    defaults.set(keys::exportProfiles.name, toJson(profiles));
}

std::optional<std::string> value(const ExportProfile& profile, const std::string& key) {
    const auto found = profile.find(key);
    return found == profile.end() ? std::nullopt : std::optional(found->second);
}

std::vector<MenuRow> menuRows(const std::vector<ExportProfile>& profiles) {
    std::vector<MenuRow> out;
    for (std::size_t j = 0; j < profiles.size(); ++j) {
        const auto name = value(profiles[j], "name");
        // The target is the position counted from 0: a second profile named Blog gives "Blog…"
        // with target "1". Rows made before a change of the list may therefore point at another
        // profile.
        out.push_back({(name ? *name : Localization::title("Profile")) + "…", std::to_string(j)});
    }
    return out;
}

ExportProfile added(std::size_t count) {
    auto name = Localization::title("Profile %lld");
    // Four is the length of "%lld", so added(2) gives "Profile 3"; a translation without the
    // placeholder is used unnumbered. The number comes from the list's length, so a name can occur
    // twice after a deletion.
    if (const auto at = name.find("%lld"); at != std::string::npos) name.replace(at, 4, std::to_string(count + 1));
    return {{"name", name}, {"format", "pdf"}, {"destination", "ask"}};
}

}  // namespace tovra::ExportProfiles

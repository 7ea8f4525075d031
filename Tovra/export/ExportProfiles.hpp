// ExportProfiles.hpp - named sets of export choices kept in the settings: their stored form, the
// formats a profile can name, a profile's Pandoc arguments split into words, and the rows of
// File ▸ Export To that run them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "export/ExportDestination.hpp"
#include "export/ExportFormat.hpp"

namespace tovra {

class Defaults;

namespace ExportProfiles {

/// One format a profile can name: its stored identifier and its title in the interface language.
struct FormatEntry {
    std::string id;
    std::string title;
};

/// The seven formats the editor writes, then one per Pandoc export row, in that row order
/// ("pandoc:" followed by the row's writer). Built once, on first use.
const std::vector<FormatEntry>& formats();
/// The title of `id` among formats(); empty for none or an unknown one.
std::string formatTitle(const std::optional<std::string>& id);

/// The export format `id` names, compared exactly; none for a missing or unknown identifier.
std::optional<ExportFormat> format(const std::optional<std::string>& id);

/// A profile's Pandoc argument text split as a shell would split words: white space separates,
/// double quotes and apostrophes group, a backslash escapes the next character (except inside
/// apostrophes). An argument that is "~" or starts with "~/" gets `home` for its tilde.
std::vector<std::string> arguments(std::string_view text, const std::string& home);
/// The same with the user's home folder.
std::vector<std::string> arguments(const std::optional<std::string>& text);

/// The profiles a stored value holds: an array whose every element is an object of strings;
/// anything else holds none.
std::vector<ExportProfile> fromJson(const std::optional<nlohmann::json>& value);
nlohmann::json toJson(const std::vector<ExportProfile>& profiles);

/// The stored profiles, read afresh.
std::vector<ExportProfile> read(const Defaults& defaults);
/// Stores `profiles` as the whole list, unless the stored list already equals it.
void write(Defaults& defaults, const std::vector<ExportProfile>& profiles);

/// The value of `key` in `profile`, if it has one.
std::optional<std::string> value(const ExportProfile& profile, const std::string& key);

/// One row of the menu section: its title and the target of the window's "exportProfile".
struct MenuRow {
    std::string title;
    std::string target;
};
/// The English label of the menu section; shown translated.
inline constexpr const char* kMenuLabel = "Profiles";
/// Each profile's name (the translated "Profile" without one) followed by "…", targeted by its
/// position.
std::vector<MenuRow> menuRows(const std::vector<ExportProfile>& profiles);

/// The profile Add Profile… appends to a list of `count` profiles.
ExportProfile added(std::size_t count);

}  // namespace ExportProfiles
}  // namespace tovra

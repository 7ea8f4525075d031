// SettingsBackup.hpp - the user's settings written to a JSON file and read back: which keys take
// part, which values fit, and the parts of export profiles that never leave this computer.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

class Defaults;

/// A backup that could not be written or applied: what to tell the user, and the reason.
struct BackupError {
    std::string message;
    std::string detail;
};

/// The outcome of an import: the number of settings set or reset, or why nothing changed.
struct BackupImport {
    int applied = 0;
    std::optional<BackupError> error;
};

namespace SettingsBackup {

/// The name the save chooser suggests.
inline constexpr const char* kDefaultName = "Tovra Settings.json";
/// The format version a backup carries under "tovraSettings".
inline constexpr int kVersion = 1;

/// The settings that take part, from the settings schema at `schema`: user-defaults key to
/// the key's schema object. Nine keys of the windows' own with fixed rules, then every leaf of
/// the schema (keyed by its "x-defaultsKey" when that is a string); keys that reach other
/// machines or run code never take part. Empty when the schema is missing or not an object.
nlohmann::json leaves(const std::filesystem::path& schema);

/// Whether `value` may be stored for a setting whose schema object is `schema`: no null
/// anywhere in it; one of "enum" when that is present; otherwise of one of the "type" names
/// ("integer" accepts fractions too; a Boolean is never a number). JSON values compare
/// strictly: `true` is not 1.
bool fits(const nlohmann::json& value, const nlohmann::json& schema);

/// `value` without the parts of `key` that stay on this computer: the Pandoc arguments,
/// output folder, HTML head and body of each export profile. Any other key as it is.
nlohmann::json shareable(std::string_view key, nlohmann::json value);

/// An imported `value` of `key` with this computer's own parts put back: each export profile
/// takes them from the first local profile of the same name, without replacing its own.
nlohmann::json kept(std::string_view key, nlohmann::json value, const Defaults& defaults);

/// The backup file's text: every taking-part key that has a value (registered defaults
/// included), shareable, pretty-printed with sorted keys; `app` names the application. With the
/// AI model or effort goes the provider they belong to, which an import never sets.
std::string contents(const Defaults& defaults, const std::filesystem::path& schema, const std::string& app);

/// Writes the backup to `file`, atomically; the error when that fails.
std::optional<BackupError> exportTo(const std::filesystem::path& file, const Defaults& defaults,
                                    const std::filesystem::path& schema, const std::string& app);

/// Applies the backup at `file` with one change of the store: a value equal to its registered
/// default removes the key, any other that fits is stored; keys that do not take part and
/// values that do not fit are skipped, and so are the AI model and effort unless the file names
/// the provider this computer uses. A file that cannot be read or is not a backup of this
/// version changes nothing.
BackupImport importFile(const std::filesystem::path& file, Defaults& defaults, const std::filesystem::path& schema);

}  // namespace SettingsBackup
}  // namespace tovra

// SettingsBackup.cpp - the leaf table, the value check, export profiles' local parts, and the
// file written and applied.
#include "settings/SettingsBackup.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/ReadFile.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/StateKeys.hpp"
#include "shell/Localization.hpp"
#include "storage/AtomicFile.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tovra::SettingsBackup {

namespace {

// A backup is a few kilobytes; anything this large is not one.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// Never exported or imported, whatever the schema says: where documents, reports and uploads
// go, what runs (an upload command, script in every HTML export), and the AI form's history.
const std::string_view kExcluded[] = {
    "schemaVersion",         keys::imageUploader.name,     keys::imageUploadCommand.name, keys::imageUploadOnPaste.name,
    keys::aiBaseURL.name,    keys::aiEnabled.name,         keys::sendCrashReports.name,   keys::aiProvider.name,
    keys::aiExcludedFolders.name, keys::htmlHead.name,     keys::htmlBody.name,           keys::aiRecent.name,
};

// The provider is never imported, and the model and effort mean something only with the provider
// they were chosen for: the file names that provider, and they come back only onto the same one.
const std::string_view kProvidersOwn[] = {keys::aiModel.name, keys::aiEffort.name};

// Asked on both sides: `contents` adds the provider's name for these keys, and `importFile`
// demands a matching provider for them.
bool providersOwn(std::string_view key) {
    return std::find(std::begin(kProvidersOwn), std::end(kProvidersOwn), key) != std::end(kProvidersOwn);
}

// The members of a profile that stay on this computer.
constexpr std::string_view kLocalMembers[] = {"pandocArgs", "folder", "head", "body"};

// Fills the table with whole property objects rather than defaults, because `fits` later needs
// their "enum" and "type". A leaf without a default takes part as well. Assignment replaces an
// entry that `leaves` put there beforehand, so the schema's own rule wins.
void walk(const json& properties, json& table) {
    for (const auto& [name, property] : properties.items()) {
        if (!property.is_object()) continue;
        if (const auto group = property.find("properties"); group != property.end() && group->is_object()) {
            walk(*group, table);
            continue;
        }
        const auto key = property.find("x-defaultsKey");
        table[key != property.end() && key->is_string() ? key->get<std::string>() : name] = property;
    }
}

// Searches arrays and objects to any depth: `{"a": [1, null]}` has a null, `{"a": []}` has none.
bool hasNull(const json& value) {
    if (value.is_null()) return true;
    if (value.is_structured())
        for (const auto& element : value)
            if (hasNull(element)) return true;
    return false;
}

// Whether the value can be written as JSON text: a number that is not finite cannot.
bool writable(const json& value) {
    // Integers and all other scalars fall through to true. The test is needed because `dump`
    // writes a non-finite number as null, and `fits` would then refuse that value on import.
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured())
        for (const auto& element : value)
            if (!writable(element)) return false;
    return true;
}

// Any other type name, "null" included, matches nothing.
bool typeMatches(const json& value, const std::string& type) {
    if (type == "boolean") return value.is_boolean();
    if (type == "string") return value.is_string();
    if (type == "number" || type == "integer") return value.is_number();
    if (type == "array") return value.is_array();
    if (type == "object") return value.is_object();
    return false;
}

// Guards the member access in `shareable` and `kept`, since erasing by name throws on a JSON value
// that is not an object. An empty array passes, and the loops over it then do nothing.
bool isProfileList(std::string_view key, const json& value) {
    if (key != keys::exportProfiles.name || !value.is_array()) return false;
    for (const auto& profile : value)
        if (!profile.is_object()) return false;
    return true;
}

// The profile's name; nothing when it is missing or not a string (two such count as equal).
std::optional<std::string> nameOf(const json& profile) {
    const auto name = profile.find("name");
    if (name == profile.end() || !name->is_string()) return std::nullopt;
    return name->get<std::string>();
}

// Shared by the oversized, malformed and wrong-version cases of `importFile`. The detail stays
// empty because no system error lies behind them.
BackupError notABackup(const fs::path& file) {
    return {Localization::format("“%@” isn’t a Tovra settings backup.", {file.filename().string()}), {}};
}

}  // namespace

// Builds the table in three steps whose order matters: the fixed entries first, then the schema's
// leaves, which may replace them, and the exclusions last, so that no schema entry can bring an
// excluded key back. Both `contents` and `importFile` work from this table, so a key missing here
// is neither written nor read.
json leaves(const fs::path& schema) {
    json table = json::object();
    int error = 0;
    const auto bytes = readFile(schema, {.limit = kMaxFileBytes}, &error);
    if (!bytes) return table;
    const json root = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return table;
    // An empty rule has neither "enum" nor "type", so `fits` accepts any value without a null for
    // these keys.
    for (const auto key : {keys::pinnedFolders.name, keys::themeDark.name, keys::theme.name, keys::sidebarVisible.name,
                           keys::sidebarMode.name, keys::countUnit.name})
        table[std::string(key)] = json::object();
    const json sorts = {{"enum", {"name", "modified", "created"}}};
    table[std::string(keys::fileSort.name)] = sorts;
    table[std::string(keys::notesSort.name)] = sorts;
    table[std::string(keys::fileView.name)] = {{"enum", {"tree", "list"}}};
    if (const auto properties = root.find("properties"); properties != root.end() && properties->is_object())
        walk(*properties, table);
    for (const auto key : kExcluded) table.erase(std::string(key));
    return table;
}

// The tests run from strict to lenient. A null is refused whatever the schema says; a schema that
// is not an object accepts the rest; an "enum" array decides alone, without looking at "type"; and
// only then do the type names count.
bool fits(const json& value, const json& schema) {
    if (hasNull(value)) return false;
    if (!schema.is_object()) return true;
    if (const auto choices = schema.find("enum"); choices != schema.end() && choices->is_array()) {
        for (const auto& choice : *choices)
            if (choice == value) return true;
        return false;
    }
    std::vector<std::string> types;
    if (const auto type = schema.find("type"); type != schema.end()) {
        if (type->is_string()) {
            types.push_back(type->get<std::string>());
        } else if (type->is_array()) {
            for (const auto& name : *type) {
                if (!name.is_string()) {
                    // One entry that is not a string voids the whole list: `["string", 3]` ends as
                    // no types at all, and the check below then accepts the value.
                    types.clear();
                    break;
                }
                types.push_back(name.get<std::string>());
            }
        }
    }
    // Reached with a missing or unusable "type": such a rule sets no limit beyond the null test.
    if (types.empty()) return true;
    for (const auto& type : types)
        if (typeMatches(value, type)) return true;
    return false;
}

// Works on its own copy, so the caller's value keeps its members. It runs on export and again on
// import, where it drops such members from a file that carries them anyway.
json shareable(std::string_view key, json value) {
    if (!isProfileList(key, value)) return value;
    for (auto& profile : value)
        for (const auto member : kLocalMembers) profile.erase(std::string(member));
    return value;
}

// The counterpart of `shareable`: import strips the file's local members first and then calls this
// to fill in the ones stored here. Profiles that exist only in the store are not added to the
// result.
json kept(std::string_view key, json value, const Defaults& defaults) {
    if (!isProfileList(key, value)) return value;
    const auto local = defaults.get(keys::exportProfiles).value_or(JsonList{});
    // A local list with anything but string members is no list to take from.
    bool usable = true;
    for (const auto& profile : local) {
        if (!profile.is_object()) usable = false;
        else
            for (const auto& [member, text] : profile.items())
                if (!text.is_string()) usable = false;
    }
    // With an unusable local list the imported profiles go back unchanged, without any local
    // parts.
    if (!usable) return value;
    for (auto& profile : value) {
        const auto name = nameOf(profile);
        for (const auto& mine : local) {
            if (nameOf(mine) != name) continue;
            for (const auto member : kLocalMembers) {
                const std::string m(member);
                // After `shareable` the profile has none of these members, so during an import the
                // second test always holds; it matters to a caller that passes profiles which
                // still have theirs.
                if (mine.contains(m) && !profile.contains(m)) profile[m] = mine[m];
            }
            // The first match ends the search even if it lacks some members. With two local
            // profiles named "PDF", whose folders are "/a" and "/b", an imported "PDF" gets "/a".
            break;
        }
    }
    return value;
}

// Goes through the table rather than the store, so stored keys that the table does not name, such
// as window state, never reach the file.
std::string contents(const Defaults& defaults, const fs::path& schema, const std::string& app) {
    json settings = json::object();
    const json table = leaves(schema);
    for (const auto& [key, rule] : table.items()) {
        const auto value = defaults.value(key);
        // Leaves out just the key whose value cannot be written; the rest of the backup is still
        // made.
        if (!value || !writable(*value)) continue;
        settings[key] = shareable(key, *value);
        if (providersOwn(key))
            if (const auto provider = defaults.find(keys::aiProvider))
                settings[std::string(keys::aiProvider.name)] = *provider;
    }
    const json root = {{"tovraSettings", kVersion}, {"app", app}, {"settings", std::move(settings)}};
    // `replace` substitutes invalid UTF-8 in a stored text, where the default handler would throw
    // and no backup would be made.
    return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// `contents` builds the full text before the write starts; only a failure of the write itself is
// reported here.
std::optional<BackupError> exportTo(const fs::path& file, const Defaults& defaults, const fs::path& schema,
                                    const std::string& app) {
    if (const auto error = AtomicFile::write(file, contents(defaults, schema, app)))
        return BackupError{Localization::format("“%@” couldn’t be saved.", {file.filename().string()}),
                           error->code.message()};
    return std::nullopt;
}

// Checks the whole envelope before touching the store, then collects the accepted settings in
// `changes` and hands them over in a single call. Every early return therefore leaves the store as
// it was.
BackupImport importFile(const fs::path& file, Defaults& defaults, const fs::path& schema) {
    int error = 0;
    const auto bytes = readFile(file, {.limit = kMaxFileBytes}, &error);
    if (!bytes) {
        // A file over the size limit is reported as not being a backup rather than as a failure to
        // open it.
        if (error == EFBIG) return {0, notABackup(file)};
        return {0, BackupError{Localization::format("“%@” couldn’t be opened.", {file.filename().string()}),
                               std::strerror(error)}};
    }
    const json root = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return {0, notABackup(file)};
    const auto version = root.find("tovraSettings");
    const auto settings = root.find("settings");
    // The integer test comes before `get` and also refuses a fractional spelling: 1 passes, while
    // 1.0 and "1" do not.
    if (version == root.end() || !version->is_number_integer() || version->get<std::int64_t>() != kVersion ||
        settings == root.end() || !settings->is_object())
        return {0, notABackup(file)};

    const json table = leaves(schema);
    const json registered = defaults.registrationDomain();
    const auto named = settings->find(std::string(keys::aiProvider.name));
    const auto current = defaults.find(keys::aiProvider);
    // False when either side names no provider, so the model and effort are then skipped.
    const bool sameProvider = named != settings->end() && named->is_string() && current && *current == *named;
    // The file names the settings: each is set as the JSON it holds.
    std::vector<KeyValue> changes;
    int applied = 0;
    for (const auto& [key, given] : settings->items()) {
        // Carries over the same rename as `registerDefaults`. It has to come before `fits`,
        // because the built-in rule for this key lists just "tree" and "list".
        json value = key == keys::fileView.name && given == "articles" ? json("list") : given;
        const auto rule = table.find(key);
        if (rule == table.end() || !fits(value, *rule) || (providersOwn(key) && !sameProvider)) continue;
        const auto stored = ownedKey<json>(key);
        // The null stands for removing the key, so the registered default shows through again.
        // JSON numbers compare by value: with a registered 1.0, a 1 in the file resets the key
        // too.
        if (const auto fallback = registered.find(key); fallback != registered.end() && *fallback == value)
            changes.emplace_back(stored, nullptr);
        else
            changes.emplace_back(stored, kept(key, shareable(key, std::move(value)), defaults));
        ++applied;
    }
    // Called after the loop, so `kept` saw the profiles as they were before the import.
    defaults.setMany(changes);
    return {applied, std::nullopt};
}

}  // namespace tovra::SettingsBackup

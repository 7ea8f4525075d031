// Prefs.cpp - the schema walk, the start-up registration and the small derived values.
#include "settings/Prefs.hpp"

#include <nlohmann/json.hpp>

#include "platform/ReadFile.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/StateKeys.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Recurses into groups and writes every level's leaves straight into the same flat `out`. If two
// leaves resolve to the same key, the one visited later overwrites the earlier one.
void walkSchema(const json& properties, json& out) {
    for (const auto& [name, property] : properties.items()) {
        if (!property.is_object()) continue;
        if (const auto group = property.find("properties"); group != property.end() && group->is_object()) {
            walkSchema(*group, out);
            continue;
        }
        const auto value = property.find("default");
        // A null default counts as no default: the key stays absent from the result instead of
        // being registered as null.
        if (value == property.end() || value->is_null()) continue;
        const auto key = property.find("x-defaultsKey");
        out[key != property.end() && key->is_string() ? key->get<std::string>() : name] = *value;
    }
}

// Values that older versions stored and that mean something else now.
struct Migration {
    std::string_view key;
    const char* from;
    const char* to;
};
const Migration kMigrations[] = {
    {keys::theme.name, "atlas", "github"},
    {keys::themeDark.name, "atlas", "github"},
    {keys::fileView.name, "articles", "list"},
};

}  // namespace

json Prefs::schemaDefaults(const std::filesystem::path& schema) {
    const auto bytes = readFile(schema);
    if (!bytes) return json::object();
    // With exceptions off, malformed text gives a discarded value, which is not an object, so the
    // `is_object` test below covers bad JSON too.
    const json root = json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    json out = json::object();
    if (!root.is_object()) return out;
    if (const auto properties = root.find("properties"); properties != root.end() && properties->is_object())
        walkSchema(*properties, out);
    // Erased after the walk, so it goes whichever level it came from; erasing an absent key does
    // nothing.
    out.erase("schemaVersion");
    return out;
}

void Prefs::registerDefaults(Defaults& defaults, const std::filesystem::path& schema) {
    // Safe to repeat at every start: no row's new text is an old text of the same key, so a second
    // run finds nothing to rewrite.
    for (const auto& m : kMigrations) {
        const auto stored = defaults.storedValue(m.key);
        // The type test must come first, since `get<std::string>` throws on any other JSON type.
        if (stored && stored->is_string() && stored->get<std::string>() == m.from) defaults.set(m.key, m.to);
    }
    json registered = schemaDefaults(schema);
    if (!registered.contains(std::string(keys::pageZoom.name))) registered[std::string(keys::pageZoom.name)] = keys::pageZoom.fallback;
    defaults.registerDefaults(registered);
}

Appearance Prefs::appearance(const Defaults& defaults) {
    return defaults.get(keys::appAppearance);
}

std::string Prefs::codeLanguage(const Defaults& defaults) {
    std::string language = defaults.get(keys::defaultCodeLanguage);
    // Followed one step only: a last language that is itself "@last" would be returned as it is.
    if (language == "@last") language = defaults.get(keys::lastCodeLanguage);
    return language;
}

std::string Prefs::currentTheme(const Defaults& defaults, const ThemeLookup& lookup) {
    // The lookup's answer is returned unchecked, even when empty; the "system" fall-back belongs
    // to the path without a lookup.
    if (lookup) return lookup(defaults);
    const std::string stored = defaults.find(keys::theme).value_or("");
    return stored.empty() ? "system" : stored;
}

}  // namespace tovra

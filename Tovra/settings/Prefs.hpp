// Prefs.hpp - the application's preferences: schema defaults, migrations, derived values.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "settings/Choices.hpp"

namespace tovra {

class Defaults;

/// Static services over a preferences store; the application's store is owned by AppDelegate.
class Prefs {
public:
    Prefs() = delete;

    /// The defaults of the settings schema: every leaf's non-null "default", keyed by its
    /// "x-defaultsKey" when that is a string, else by its property name; groups (objects with
    /// an object "properties") are walked without adding their names; "schemaVersion" is left
    /// out. Empty when the file is missing or not a JSON object.
    static nlohmann::json schemaDefaults(const std::filesystem::path& schema);

    /// Start-up registration: rewrites stored values of older versions ("atlas" themes become
    /// "github", the "articles" file view becomes "list"), then registers the schema defaults,
    /// with `pageZoom` = 1.0 when the schema gives none.
    static void registerDefaults(Defaults& defaults, const std::filesystem::path& schema);

    /// `appAppearance`; a text it does not name follows the system.
    static Appearance appearance(const Defaults& defaults);

    /// The language of new code blocks: `defaultCodeLanguage`, or `lastCodeLanguage` when that
    /// is "@last"; the empty string when the key read holds no string.
    static std::string codeLanguage(const Defaults& defaults);

    /// Tells which theme is in force; the themes service provides the real one.
    using ThemeLookup = std::function<std::string(const Defaults&)>;
    /// The theme `lookup` names; without a lookup the stored `theme` as it is, or "system" when
    /// it holds no non-empty string.
    static std::string currentTheme(const Defaults& defaults, const ThemeLookup& lookup = {});

    /// The settings payload every editor page receives: seven groups (appearance, editor,
    /// markdown, math, export, images, ai), built afresh from the store on every call.
    static nlohmann::json editorSettings(const Defaults& defaults, std::string_view themeId);
};

}  // namespace tovra

// Prefs.hpp - the application's preferences: schema defaults, migrations, derived values.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace tovra {

class Defaults;

/// The application's appearance as the user chose it.
enum class Appearance { System, Light, Dark };

/// Static services over the preferences store. The functions that take a `Defaults&` work on
/// any store (tests make their own); the others use the process's store `d()`.
class Prefs {
public:
    Prefs() = delete;

    /// The process's preferences store at `Defaults::standardPath()`, made on first use, which
    /// must happen on the main thread. Call `d().flush()` at shutdown.
    static Defaults& d();

    /// The defaults of the settings schema: every leaf's non-null "default", keyed by its
    /// "x-defaultsKey" when that is a string, else by its property name; groups (objects with
    /// an object "properties") are walked without adding their names; "schemaVersion" is left
    /// out. Empty when the file is missing or not a JSON object.
    static nlohmann::json schemaDefaults(const std::filesystem::path& schema);
    /// The same for the resource "settings.schema.json".
    static nlohmann::json schemaDefaults();

    /// Start-up registration: rewrites stored values of older versions ("atlas" themes become
    /// "github", the "articles" file view becomes "list"), then registers the schema defaults,
    /// with `pageZoom` = 1.0 when the schema gives none.
    static void registerDefaults(Defaults& defaults, const std::filesystem::path& schema);
    static void registerDefaults();

    /// `appAppearance`: "light", "dark", anything else follows the system.
    static Appearance appearance(const Defaults& defaults);

    /// The language of new code blocks: `defaultCodeLanguage`, or `lastCodeLanguage` when that
    /// is "@last"; the empty string when the key read holds no string.
    static std::string codeLanguage(const Defaults& defaults);
    static std::string codeLanguage();

    /// Tells which theme is in force; the themes service installs the real one. Until then the
    /// stored `theme` is taken as it is, or "system" when it holds no non-empty string.
    using ThemeLookup = std::function<std::string(const Defaults&)>;
    static void setThemeLookup(ThemeLookup lookup);
    static std::string currentTheme(const Defaults& defaults);

    /// The settings payload every editor page receives: seven groups (appearance, editor,
    /// markdown, math, export, images, ai), built afresh from the store on every call.
    static nlohmann::json editorSettings(const Defaults& defaults, std::string_view themeId);
    /// The payload of `d()` with the theme in force.
    static nlohmann::json editorSettings();
};

}  // namespace tovra

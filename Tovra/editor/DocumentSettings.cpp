// DocumentSettings.cpp
#include "editor/DocumentSettings.hpp"

#include <glib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document/MarkdownDocument.hpp"
#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/Prefs.hpp"
#include "TovraCore/Functions.hpp"

namespace tovra {

namespace {

// Absolute, through its links, NFC and lower-case: the form both sides of the test take.
std::string comparable(const std::filesystem::path& path) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    if (error) resolved = std::filesystem::absolute(path, error).lexically_normal();
    const auto text = validUtf8(resolved.string());
    gchar* composed = g_utf8_normalize(text.c_str(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC);
    if (!composed) return text;
    gchar* lower = g_utf8_strdown(composed, -1);
    std::string result = lower ? lower : composed;
    g_free(lower);
    g_free(composed);
    return result;
}

}  // namespace

bool aiAllowed(const Defaults& defaults, bool hasDocument, const std::optional<std::filesystem::path>& file) {
    if (!defaults.get(keys::aiEnabled) || !hasDocument) return false;
    if (!file) return true;
    std::vector<std::string> folders;
    for (const auto& folder : defaults.get(keys::aiExcludedFolders))
        if (!folder.empty()) folders.push_back(comparable(folder));
    return folders.empty() || !TovraCore::aiExcluded(comparable(*file), folders);
}

bool aiAllowed(const Defaults& defaults, const MarkdownDocument* document) {
    return aiAllowed(defaults, document != nullptr, document ? document->filePath() : std::nullopt);
}

nlohmann::json documentSettings(const Defaults& defaults, const MarkdownDocument* document,
                                const Prefs::ThemeLookup& themeLookup) {
    auto settings = Prefs::editorSettings(defaults, Prefs::currentTheme(defaults, themeLookup));
    settings["ai"] = nlohmann::json{{"actions", aiAllowed(defaults, document)}};
    return settings;
}

}  // namespace tovra

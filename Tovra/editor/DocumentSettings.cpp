// DocumentSettings.cpp
#include "editor/DocumentSettings.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ai/AIProvider.hpp"
#include "document/MarkdownDocument.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/Prefs.hpp"

namespace tovra {

// Decides whether AI may work on a document and puts that answer into the settings its page
// receives. The overload that takes a document reduces it to two facts, whether it exists and its
// file path, and leaves the decision to the other one.
bool aiAllowed(const Defaults& defaults, bool hasDocument, const std::optional<std::filesystem::path>& file) {
    if (!defaults.get(keys::aiEnabled) || !hasDocument) return false;
    // The provider layer's rule, so the menus offer exactly what a run accepts.
    return !file || AIProvider::allowed(defaults, *file);
}

bool aiAllowed(const Defaults& defaults, const MarkdownDocument* document) {
    return aiAllowed(defaults, document != nullptr, document ? document->filePath() : std::nullopt);
}

nlohmann::json documentSettings(const Defaults& defaults, const MarkdownDocument* document,
                                const Prefs::ThemeLookup& themeLookup) {
    auto settings = Prefs::editorSettings(defaults, Prefs::currentTheme(defaults, themeLookup));
    // The assignment replaces the whole group, so nothing that Prefs::editorSettings put under
    // "ai" stays in the payload.
    settings["ai"] = nlohmann::json{{"actions", aiAllowed(defaults, document)}};
    return settings;
}

}  // namespace tovra

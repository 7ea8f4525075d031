// DocumentSettings.hpp - the editor settings as one document's page receives them.
#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "settings/Prefs.hpp"

namespace tovra {

class Defaults;
class MarkdownDocument;

/// Whether a document may be sent to AI services: never while `aiEnabled` is off or without a
/// document; always for an untitled one; otherwise unless its file lies in one of the folders of
/// `aiExcludedFolders` (compared after resolving links, in canonical composition and in any
/// letter case, by whole path components).
bool aiAllowed(const Defaults& defaults, const MarkdownDocument* document);
bool aiAllowed(const Defaults& defaults, bool hasDocument, const std::optional<std::filesystem::path>& file);

/// The settings payload with its `ai` group replaced by {actions}: the page learns whether it
/// may offer AI actions, never which folders are excluded. `themeLookup` tells the theme in
/// force (none: the stored one).
nlohmann::json documentSettings(const Defaults& defaults, const MarkdownDocument* document,
                                const Prefs::ThemeLookup& themeLookup = {});

}  // namespace tovra

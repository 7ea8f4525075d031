// FirstScreen.hpp - the opening lines of a note as static HTML in the editor's own DOM shape,
// served inside the page so that its first frame shows the text before the editor's script runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovra {

/// Whether a wiki link's note (by its trimmed name) exists: nothing when that is not known yet.
using WikiNoteLookup = std::function<std::optional<bool>(std::string_view name)>;

/// The static editor for an attach payload (its "text", "mode", "selection" and "settings"): a
/// read-only copy of the opening lines as the editor draws them, up to the first block only the
/// editor can draw; empty when there is no such line or the payload has no text. Wiki links are
/// drawn found or missing as `exists` answers, and as not yet answered without it.
std::string firstScreenHtml(const nlohmann::json& payload, const WikiNoteLookup& exists = {});

}  // namespace tovra

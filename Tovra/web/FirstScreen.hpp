// FirstScreen.hpp - the opening lines of a note as static HTML in the editor's own DOM shape,
// served inside the page so that its first frame shows the text before the editor's script runs.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tovra {

/// The static editor for an attach payload (its "text", "mode", "selection" and "settings"): a
/// read-only copy of the opening lines as the editor draws them, up to the first block only the
/// editor can draw; empty when there is no such line or the payload has no text.
std::string firstScreenHtml(const nlohmann::json& payload);

}  // namespace tovra

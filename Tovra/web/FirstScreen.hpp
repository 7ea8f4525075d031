// FirstScreen.hpp - the opening lines of a note as static HTML in the editor's own DOM shape,
// served inside the page so that its first frame shows the text before the editor's script runs.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tovra {

/// The static editor for an attach payload (its "text" and "mode"): a read-only copy of the
/// lines the first screen can show, or empty when the payload has no text.
std::string firstScreenHtml(const nlohmann::json& payload);

}  // namespace tovra

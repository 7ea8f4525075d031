// ai_action.hpp - AI action files, "AI.md" writing styles and folders excluded from AI.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_message.hpp"

namespace tovra::core {

/// One parsed action file. The core gives `change`, `context`, `place`, `options` and `param`
/// no meaning; the application interprets them.
struct AiAction {
    std::optional<std::string> name;   // trimmed; absent when missing or blank
    std::string change;                // lower case, one of the known changes; "rewrite" else
    std::optional<std::string> param;  // trimmed; absent when missing or blank
    std::optional<std::string> model;  // trimmed; absent when missing or blank
    std::vector<std::string> options;  // split at commas, trimmed, empty pieces dropped
    std::string context;               // "nearby", "document" or "selection"; "nearby" else
    std::string place;                 // "below" or "above"; "replace" else
    std::string prompt;                // the body after the front matter, trimmed

    bool operator==(const AiAction&) const = default;
};

/// Reads an action file: its front matter says how the action works, its body is the prompt.
/// A leading byte-order mark and CR LF line ends make no difference.
AiAction ai_action(std::string_view text);

/// The candidate paths of "AI.md" for a document in `dir`, nearest first: `dir` and each parent
/// up to and including `home`, or up to the root (or the empty path) when `dir` is not below it.
std::vector<std::string> ai_style_places(std::string_view dir, std::string_view home);

/// Adds a style file's instructions (trimmed, at most 8000 characters) to the first "system"
/// message, or as a new first "system" message. A blank style changes nothing.
std::vector<AiMessage> ai_with_style(const std::vector<AiMessage>& messages, std::string_view style);

/// True when `path` lies at or below one of the non-empty `folders`, compared by path
/// components (".." is not resolved; letter case matters).
bool ai_excluded(std::string_view path, const std::vector<std::string>& folders);

}  // namespace tovra::core

// ai_env.hpp - finding a command-line assistant, the login-shell environment it runs with, and
// the provider to offer first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_tool.hpp"
#include "ai/ai_var.hpp"

namespace tovra::core {

/// Candidate paths of the assistant's executable, best first: the absolute entries of `path`,
/// then the user-level install folders of npm, bun and volta under `home`, /usr/local/bin,
/// /usr/bin, and the bin folder of every Node version under ~/.nvm, newest first. Duplicate
/// folders keep their first place. Only the nvm folder is read; no candidate is checked.
std::vector<std::string> ai_cli_places(AiTool tool, std::string_view home, std::string_view path);

/// The entry names of `folder`, greatest version first ("v20.11.1" before "v20.9.0" before "v20";
/// names that are not versions count as 0). Empty when the folder cannot be read.
std::vector<std::string> node_versions(const std::string& folder);

/// The shell command that prints the marker and then the environment, NUL-separated. It works in
/// bash, zsh and sh.
std::string ai_shell_env_script();

/// The variables that the script printed after the last marker in `output`, in output order.
std::vector<AiVar> ai_shell_env(std::string_view output);

/// The string variables of the "env" object of the `claude` settings file, sorted by name.
std::vector<AiVar> ai_claude_env(std::string_view settings);

/// The first provider of the order of preference that was found; none when none was.
std::optional<std::string> ai_offer(const std::vector<std::string>& found, bool apple_speaks);

}  // namespace tovra::core

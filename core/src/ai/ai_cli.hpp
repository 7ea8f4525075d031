// ai_cli.hpp - command lines, standard input and output readers of the command-line assistants.
// Nothing here starts a process: the application runs what these functions build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_answer.hpp"
#include "ai/ai_command.hpp"
#include "ai/ai_flat.hpp"
#include "ai/ai_image.hpp"
#include "ai/ai_message.hpp"
#include "ai/ai_tool.hpp"

namespace tovra::core {

/// Splits a conversation into the joined "system" messages and one prompt: earlier turns as
/// labelled blocks, the last turn as it is.
AiFlat ai_flat(const std::vector<AiMessage>& messages);

/// The arguments and standard input of one answer run. `claude` takes the image inline (as a
/// JSON line on standard input), `codex` takes `image_file`. An empty effort counts as none; a
/// `codex` effort with characters other than ASCII letters, digits, "_" and "-" is left out.
AiCommand ai_cli_command(AiTool tool, std::string_view model, const std::optional<std::string>& effort,
                         const std::vector<AiMessage>& messages, const std::optional<AiImage>& image,
                         const std::optional<std::string>& image_file);

/// The final answer of a finished run from its exit code and whole output. Failure messages are
/// masked like every other failure text and cut to 300 characters; the kind is read from the
/// whole text.
AiAnswer ai_cli_answer(AiTool tool, std::int32_t exit_code, std::string_view out, std::string_view err);

/// The kind of an assistant's failure text (lower-cased before the phrases are sought) and
/// status (0 when there is none). Never `key` or `empty`.
AiErrorKind kind_of(std::string_view text, std::uint64_t status);

/// The arguments of the model-list run; none for `claude`, which has no such run.
std::optional<std::vector<std::string>> ai_cli_models_args(AiTool tool);

/// The listed model slugs of a model-list run's output, in output order.
std::vector<std::string> ai_cli_models(std::string_view output);

/// The arguments of the sign-in status run.
std::vector<std::string> ai_cli_status_args(AiTool tool);

/// True when the status run reports a signed-in user.
bool ai_cli_signed_in(AiTool tool, std::int32_t exit_code, std::string_view output);

/// The model aliases to offer: "haiku", "sonnet", "opus" for `claude`, none for `codex`.
std::vector<std::string> ai_cli_aliases(AiTool tool);

}  // namespace tovra::core

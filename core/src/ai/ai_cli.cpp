// ai_cli.cpp - the `claude` and `codex` command-line assistants.
#include "ai/ai_cli.hpp"

#include <algorithm>

#include "ai/ai_json.hpp"
#include "ai/ai_text.hpp"

namespace tovra::core {

using ai_util::Json;

namespace {

// The assistant's failure texts go through the same masking as HTTP failures: a key echoed on
// standard error must never reach the screen.
AiAnswer cli_failure(std::string_view text, std::uint64_t status) {
    // The kind is judged from the text before redact shortens it.
    return AiAnswer::failed(kind_of(text, status), redact(text));
}

// The effort lands inside a quoted configuration value; only plain words are passed on so it
// cannot close the quotes or add settings.
bool plain_effort(std::string_view effort) {
    // An empty word passes this test; ai_cli_command rules it out beforehand with `has_effort`.
    return std::all_of(effort.begin(), effort.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

// Every line of the output that is one JSON document, in order.
std::vector<Json> json_lines(std::string_view out) {
    std::vector<Json> lines;
    while (!out.empty()) {
        const std::size_t lf = out.find('\n');
        std::string_view line = out.substr(0, lf);
        // A last line without a line feed empties `out`, which ends the loop.
        out = lf == std::string_view::npos ? std::string_view{} : out.substr(lf + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        Json value = ai_util::parse_json(ai_util::trim(line));
        // A null value marks a line to skip, so a line that holds only the word null is dropped as
        // well.
        if (!value.is_null()) lines.push_back(std::move(value));
    }
    return lines;
}

// Builds the single "user" message that goes to standard input when there is an image, the picture
// before the prompt. The line feed ends the message, as the input is read line by line.
std::string claude_image_line(const AiImage& image, const std::string& prompt) {
    const Json image_part = {
        {"type", "image"},
        {"source", {{"type", "base64"}, {"media_type", image.mediaType}, {"data", image.data}}},
    };
    const Json text_part = {{"type", "text"}, {"text", prompt}};
    const Json line = {
        {"type", "user"},
        {"message", {{"role", "user"}, {"content", Json::array({image_part, text_part})}}},
    };
    return ai_util::dump_compact(line) + "\n";
}

// The outcome comes from the last "result" line; the lines before it are not used for the text.
// Standard error matters only when no such line exists.
AiAnswer claude_answer(std::string_view out, std::string_view err) {
    const std::vector<Json> lines = json_lines(out);
    auto result = std::find_if(lines.rbegin(), lines.rend(),
                               [](const Json& line) { return ai_util::member_is(line, "type", "result"); });
    if (result == lines.rend()) {
        const std::string_view text = ai_util::trim(err);
        return cli_failure(text.empty() ? "no result" : text, 0);
    }
    const Json& line = *result;
    const std::string* result_text = ai_util::string_member(line, "result");
    const std::string_view text = result_text ? std::string_view(*result_text) : std::string_view{};
    const Json* is_error = ai_util::member(line, "is_error");
    const bool error = is_error && is_error->is_boolean() && is_error->get<bool>();
    // Success needs both signs: `is_error` must not be true and the subtype must be "success". A
    // missing or non-boolean `is_error` counts as no error.
    if (!error && ai_util::member_is(line, "subtype", "success")) {
        if (ai_util::member_is(line, "stop_reason", "max_tokens")) return AiAnswer::truncated();
        return ai_text_answer(text);
    }
    // The message is the result text, else the subtype, else the word "error", so that the failure
    // says as much as the line allows.
    std::string_view message = text;
    if (message.empty()) {
        const std::string* subtype = ai_util::string_member(line, "subtype");
        message = subtype ? std::string_view(*subtype) : std::string_view("error");
    }
    // 0 stands for no status. It matches no case in kind_of, so the wording alone decides.
    std::uint64_t status = 0;
    if (const Json* s = ai_util::member(line, "api_error_status")) status = ai_util::as_count(*s).value_or(0);
    return cli_failure(message, status);
}

// Reads the events in order. A failure event ends the reading at once, even after a message was
// remembered; otherwise the last agent message is the answer.
AiAnswer codex_answer(std::int32_t exit_code, std::string_view out, std::string_view err) {
    std::optional<std::string> remembered;
    for (const Json& line : json_lines(out)) {
        if (ai_util::member_is(line, "type", "item.completed")) {
            const Json* item = ai_util::member(line, "item");
            if (item && ai_util::member_is(*item, "type", "agent_message")) {
                const std::string* text = ai_util::string_member(*item, "text");
                // Each agent message replaces the one before it, and one without text clears it.
                remembered = text ? std::optional<std::string>(*text) : std::nullopt;
            }
        } else if (ai_util::member_is(line, "type", "turn.failed")) {
            const Json* error = ai_util::member(line, "error");
            const std::string* message = error ? ai_util::string_member(*error, "message") : nullptr;
            return cli_failure(message ? std::string_view(*message) : "turn failed", 0);
        } else if (ai_util::member_is(line, "type", "error")) {
            const std::string* message = ai_util::string_member(line, "message");
            return cli_failure(message ? std::string_view(*message) : "error", 0);
        }
    }
    // A remembered message outranks the exit code, so a non-zero exit after an answer still
    // delivers the answer.
    if (remembered) return ai_text_answer(*remembered);
    if (exit_code != 0) {
        const std::string_view text = ai_util::trim(err);
        return cli_failure(text.empty() ? "exited" : text, 0);
    }
    // A zero exit without a message or a failure event is an empty answer, not an error of the
    // tool.
    return AiAnswer::failed(AiErrorKind::empty, "");
}

}  // namespace

// Squeezes a conversation into one system text and one prompt. The last turn stands bare at the
// end and the earlier ones are wrapped in tags: request A, answer B and request C give A in
// "earlier-request", B in "your-answer", then C.
AiFlat ai_flat(const std::vector<AiMessage>& messages) {
    std::vector<std::string> system;
    // Points into `messages`, which outlives these pointers, to avoid copying the contents.
    std::vector<const AiMessage*> turns;
    for (const AiMessage& m : messages) {
        if (m.role == "system")
            system.push_back(m.content);
        else
            turns.push_back(&m);
    }
    AiFlat flat;
    flat.system = ai_util::join(system, "\n\n");
    // Written as i + 1 < size because size - 1 would wrap around when there are no turns.
    for (std::size_t i = 0; i + 1 < turns.size(); ++i) {
        // Every role other than "assistant" is labelled as a request.
        const std::string_view label = turns[i]->role == "assistant" ? "your-answer" : "earlier-request";
        flat.prompt.append("<").append(label).append(">\n");
        flat.prompt.append(turns[i]->content);
        flat.prompt.append("\n</").append(label).append(">\n\n");
    }
    if (!turns.empty()) flat.prompt += turns.back()->content;
    return flat;
}

// The prompt travels in `input`, not in the arguments. The claude branch uses `image` and ignores
// `image_file`; the codex branch does the reverse.
AiCommand ai_cli_command(AiTool tool, std::string_view model, const std::optional<std::string>& effort,
                         const std::vector<AiMessage>& messages, const std::optional<AiImage>& image,
                         const std::optional<std::string>& image_file) {
    const bool has_effort = effort && !effort->empty();
    AiFlat flat = ai_flat(messages);
    AiCommand command;
    auto& args = command.args;
    if (tool == AiTool::claude) {
        // An option and its value are neighbouring elements, as with "--output-format" and
        // "stream-json", so nothing may be inserted between them.
        args = {"-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages",
                "--tools", "", "--strict-mcp-config", "--setting-sources", "",
                "--no-session-persistence", "--disable-slash-commands", "--system-prompt", flat.system};
        // The "=" form keeps the name attached to its option even when it begins with "-".
        if (!model.empty()) args.push_back("--model=" + std::string(model));
        if (has_effort) args.push_back("--effort=" + *effort);
        // With an image the input is a JSON line instead of plain text, so the input format has to
        // be announced as well.
        if (image) {
            args.push_back("--input-format");
            args.push_back("stream-json");
            command.input = claude_image_line(*image, flat.prompt);
        } else {
            command.input = std::move(flat.prompt);
        }
        return command;
    }
    args = {"exec", "--json", "--ephemeral", "--skip-git-repo-check", "--ignore-user-config",
            "--ignore-rules", "-s", "read-only"};
    // An effort that is not a plain word is dropped and the command is built without it. "high"
    // becomes model_reasoning_effort="high" after "-c".
    if (has_effort && plain_effort(*effort)) {
        args.push_back("-c");
        args.push_back("model_reasoning_effort=\"" + *effort + "\"");
    }
    if (!model.empty()) args.push_back("--model=" + std::string(model));
    if (image_file) args.push_back("--image=" + *image_file);
    // Stands where the prompt would be and makes codex read it from standard input, which is
    // `command.input`.
    args.push_back("-");
    // This branch passes no system argument, so the system text leads the prompt, parted by a
    // blank line; without one, no blank line is added.
    command.input = flat.system.empty() ? std::move(flat.prompt) : flat.system + "\n\n" + flat.prompt;
    return command;
}

// The exit code counts only for codex; for claude the result line decides.
AiAnswer ai_cli_answer(AiTool tool, std::int32_t exit_code, std::string_view out, std::string_view err) {
    return tool == AiTool::claude ? claude_answer(out, err) : codex_answer(exit_code, out, err);
}

// Sorts a failure by its wording first and by its status second. The phrases are compared with a
// lower-case copy, so they must be lower case themselves. "Usage limit reached" with status 429 is
// therefore `limit`, not `busy`.
AiErrorKind kind_of(std::string_view text, std::uint64_t status) {
    const std::string lowered = ai_util::lower(text);
    auto any = [&](std::initializer_list<std::string_view> phrases) {
        return std::any_of(phrases.begin(), phrases.end(),
                           [&](std::string_view p) { return ai_util::contains(lowered, p); });
    };
    if (any({"not logged in", "/login", "please log in", "please run codex login", "oauth token",
             "authentication_error", "invalid api key", "401 unauthorized"}))
        return AiErrorKind::signIn;
    if (any({"credit balance"})) return AiErrorKind::credit;
    if (any({"usage limit", "limit reached", "hit your limit"})) return AiErrorKind::limit;
    switch (status) {
        case 408: case 429: case 500: case 502: case 503: case 504: case 529:
            return AiErrorKind::busy;
        default:
            break;
    }
    // Catches overload when no status says so, as with codex, whose failures are passed on with 0.
    if (any({"overloaded", "high demand", "stream disconnected"})) return AiErrorKind::busy;
    return AiErrorKind::other;
}

// No value means the tool has no listing command here; ai_cli_aliases supplies fixed names for
// claude instead.
std::optional<std::vector<std::string>> ai_cli_models_args(AiTool tool) {
    if (tool == AiTool::claude) return std::nullopt;
    return std::vector<std::string>{"debug", "models"};
}

std::vector<std::string> ai_cli_models(std::string_view output) {
    std::vector<std::string> models;
    // Skips whatever is printed before the first brace; output without a brace gives an empty
    // list.
    const std::size_t brace = output.find('{');
    if (brace == std::string_view::npos) return models;
    const Json document = ai_util::parse_json(output.substr(brace));
    const Json* list = ai_util::member(document, "models");
    if (!list || !list->is_array()) return models;
    for (const Json& entry : *list) {
        const std::string* slug = ai_util::string_member(entry, "slug");
        // Only entries marked for listing are taken. They keep the order of the output, whereas
        // ai_models sorts its ids.
        if (slug && ai_util::member_is(entry, "visibility", "list")) models.push_back(*slug);
    }
    return models;
}

std::vector<std::string> ai_cli_status_args(AiTool tool) {
    if (tool == AiTool::claude) return {"auth", "status"};
    return {"login", "status"};
}

// The two tools prove a sign-in differently. Codex needs a zero exit and the phrase together; for
// claude the exit code is ignored and only a "loggedIn" that is the boolean true counts, so output
// without it means not signed in.
bool ai_cli_signed_in(AiTool tool, std::int32_t exit_code, std::string_view output) {
    if (tool == AiTool::codex) return exit_code == 0 && ai_util::contains(output, "Logged in");
    const Json document = ai_util::parse_json(ai_util::trim(output));
    const Json* logged_in = ai_util::member(document, "loggedIn");
    return logged_in && logged_in->is_boolean() && logged_in->get<bool>();
}

// The counterpart of ai_cli_models_args: codex gets no aliases because its models can be listed by
// command.
std::vector<std::string> ai_cli_aliases(AiTool tool) {
    if (tool == AiTool::claude) return {"haiku", "sonnet", "opus"};
    return {};
}

}  // namespace tovra::core

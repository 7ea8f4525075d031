// impl_ai.cpp - exports of AI requests, answers, actions, assistants and the stream parser.
#include "ai/ai_action.hpp"
#include "ai/ai_answer.hpp"
#include "ai/ai_cli.hpp"
#include "ai/ai_env.hpp"
#include "ai/ai_request.hpp"
#include "ai/ai_stream.hpp"
#include "ffi/impl.hpp"

namespace tovra::core::ffi::impl {

AiAction ai_action(std::string_view text) { return core::ai_action(text); }

AiAnswer ai_answer(AiProtocol protocol, std::uint16_t status, std::string_view body) {
    return core::ai_answer(protocol, status, body);
}

std::vector<AiVar> ai_claude_env(std::string_view settings) { return core::ai_claude_env(settings); }
std::vector<std::string> ai_cli_aliases(AiTool tool) { return core::ai_cli_aliases(tool); }

// out and err share one type, so swapping them would still compile; the order must match the
// interface definition and the core function.
AiAnswer ai_cli_answer(AiTool tool, std::int32_t exit_code, std::string_view out, std::string_view err) {
    return core::ai_cli_answer(tool, exit_code, out, err);
}

AiCommand ai_cli_command(AiTool tool, std::string_view model, std::optional<std::string> effort,
                         std::vector<AiMessage> messages, std::optional<AiImage> image,
                         std::optional<std::string> image_file) {
    return core::ai_cli_command(tool, model, effort, messages, image, image_file);
}

std::vector<std::string> ai_cli_models(std::string_view output) { return core::ai_cli_models(output); }

// The optional wraps the whole list, so having no arguments to give (nullopt) stays distinct from
// an empty argument list when it reaches the caller.
std::optional<std::vector<std::string>> ai_cli_models_args(AiTool tool) {
    return core::ai_cli_models_args(tool);
}

std::vector<std::string> ai_cli_places(AiTool tool, std::string_view home, std::string_view path) {
    return core::ai_cli_places(tool, home, path);
}

bool ai_cli_signed_in(AiTool tool, std::int32_t exit_code, std::string_view output) {
    return core::ai_cli_signed_in(tool, exit_code, output);
}

std::vector<std::string> ai_cli_status_args(AiTool tool) { return core::ai_cli_status_args(tool); }

bool ai_excluded(std::string_view path, std::vector<std::string> folders) {
    return core::ai_excluded(path, folders);
}

AiFlat ai_flat(std::vector<AiMessage> messages) { return core::ai_flat(messages); }

AiModels ai_models(std::uint16_t status, std::string_view body) { return core::ai_models(status, body); }

AiRequest ai_models_request(AiProtocol protocol, std::string_view base, std::string_view key) {
    return core::ai_models_request(protocol, base, key);
}

std::optional<std::string> ai_offer(std::vector<std::string> found, bool apple_speaks) {
    return core::ai_offer(found, apple_speaks);
}

// base, model and key are adjacent views of one type, and ai_models_request takes base and key
// without a model between them. The compiler can't catch a mix-up, so check the order against the
// interface definition when changing either one.
AiRequest ai_request(AiProtocol protocol, std::string_view base, std::string_view model,
                     std::string_view key, std::vector<AiMessage> messages, std::uint32_t max_tokens,
                     std::optional<std::string> effort, std::optional<AiImage> image) {
    return core::ai_request(protocol, base, model, key, messages, max_tokens, effort, image);
}

std::vector<AiVar> ai_shell_env(std::string_view output) { return core::ai_shell_env(output); }
std::string ai_shell_env_script() { return core::ai_shell_env_script(); }

std::vector<std::string> ai_style_places(std::string_view dir, std::string_view home) {
    return core::ai_style_places(dir, home);
}

std::vector<AiMessage> ai_with_style(std::vector<AiMessage> messages, std::string_view style) {
    return core::ai_with_style(messages, style);
}

// make receives a factory instead of a finished stream. The lambda returns a prvalue, so no
// AiStream is moved here, and it captures the parameters by reference, so it is valid only until
// this function returns.
Ref<StreamValue> aistream_new(AiProtocol protocol, std::uint16_t status) {
    return Ref<StreamValue>::make([&] { return core::AiStream(protocol, status); });
}

Ref<StreamValue> aistream_tool(AiTool tool) {
    return Ref<StreamValue>::make([&] { return core::AiStream::tool(tool); });
}

// StreamValue is the AiStream itself, not a pointer to one, so the stream exports use a dot where
// the mirror and token exports use an arrow.
bool aistream_feed(StreamValue& self, ByteView chunk) { return self.feed(chunk); }
AiAnswer aistream_finish(StreamValue& self) { return self.finish(); }
AiAnswer aistream_finish_shown(StreamValue& self) { return self.finish_shown(); }
std::string aistream_text(StreamValue& self) { return self.text(); }

// The change is written into the buffer that crosses while the stream holds its lock: a long
// one is copied once on this side, not into a record first, and into the block the reads
// before it wrote.
CoreBuffer aistream_text_after(StreamValue& self, std::uint64_t known) {
    // The buffer starts zeroed and is assigned only inside the callback, which captures it by
    // reference and so has to run before text_after returns.
    CoreBuffer out{};
    self.text_after(known, [&](std::uint64_t kept, std::string_view added) {
        out = written_buffer(
            [&](wire::Writer& writer) {
                // ResultOf maps AiTextTail to CoreBuffer, so this lambda writes the record by
                // hand: the 64-bit kept count first, then the added text. Both the order and the
                // integer width have to stay equal to the AiTextTail record in the interface
                // definition, or the other side misreads the change.
                writer.integer(kept);
                writer.text(added);
            },
            change_buffer);
    });
    return out;
}

std::optional<AiUsage> aistream_usage(StreamValue& self) { return self.usage(); }

}  // namespace tovra::core::ffi::impl

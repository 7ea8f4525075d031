// ai_answer.hpp - whole AI answers and the rules every reader of answers shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "ai/ai_failure.hpp"
#include "ai/ai_models.hpp"
#include "ai/ai_protocol.hpp"

namespace tovra::core {

/// The outcome of a chat request.
struct AiAnswer {
    struct Text {
        std::string text;  // reasoning removed
        bool operator==(const Text&) const = default;
    };
    // The answer stopped at the length limit; its partial text is not delivered.
    struct Truncated {
        bool operator==(const Truncated&) const = default;
    };
    using Failed = AiFailure;
    // Cases in wire order.
    using Case = std::variant<Text, Truncated, Failed>;

    Case value;

    static AiAnswer text(std::string t) { return {Text{std::move(t)}}; }
    static AiAnswer truncated() { return {Truncated{}}; }
    static AiAnswer failed(AiErrorKind kind, std::string message) {
        return {Failed{kind, std::move(message)}};
    }

    template <class T> bool is() const noexcept { return std::holds_alternative<T>(value); }
    template <class T> const T& as() const { return std::get<T>(value); }

    bool operator==(const AiAnswer&) const = default;
};

/// Reads a chat answer that arrived as one JSON document: a failure when the status or an
/// "error" member says so, `truncated` at the length limit, else the text without reasoning
/// (`failed(empty, "")` when nothing but white space remains).
AiAnswer ai_answer(AiProtocol protocol, std::uint16_t status, std::string_view body);

/// Reads a model-list answer: the ids of "data", sorted by bytes, embedding models left out.
AiModels ai_models(std::uint16_t status, std::string_view body);

/// Masks OpenAI secret keys ("sk-" and the key run after it become "sk-…") and cuts the text
/// to its first 300 characters.
std::string redact(std::string_view text);

/// Removes the model's thinking: text before a leading "</think>", and every
/// "<think>"…"</think>" block with the white space after it. An unfinished block hides the rest.
std::string without_reasoning(std::string_view text);

/// The answer for a finished text: `failed(empty, "")` when nothing but white space remains
/// once the reasoning is removed, else that text, untrimmed.
AiAnswer ai_text_answer(std::string_view text);

}  // namespace tovra::core

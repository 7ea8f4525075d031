// ai_models.hpp - the outcome of a model-list request.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ai/ai_failure.hpp"

namespace tovra::core {

// Holds the outcome of asking a service for its models: either the listed names or a failure,
// never both. The two factories build it, and callers test the case before reading it.
struct AiModels {
    struct Listed {
        std::vector<std::string> models;
        bool operator==(const Listed&) const = default;
    };
    using Failed = AiFailure;
    // Cases in wire order.
    using Case = std::variant<Listed, Failed>;

    Case value;

    static AiModels listed(std::vector<std::string> models) { return {Listed{std::move(models)}}; }
    static AiModels failed(AiErrorKind kind, std::string message) {
        return {Failed{kind, std::move(message)}};
    }

    template <class T> bool is() const noexcept { return std::holds_alternative<T>(value); }
    // Throws std::bad_variant_access when the other case is held, so check is<T>() first.
    template <class T> const T& as() const { return std::get<T>(value); }

    bool operator==(const AiModels&) const = default;
};

}  // namespace tovra::core

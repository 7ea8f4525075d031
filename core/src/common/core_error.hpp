// core_error.hpp - the one error type of the core functions.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace tovra::core {

/// The caller-facing failure of a core function. Core functions throw it; the export
/// frame turns it into the error status of the C boundary.
class CoreError : public std::exception {
public:
    struct RevisionMismatch {
        std::uint64_t base;
        std::uint64_t mirror;
        bool operator==(const RevisionMismatch&) const = default;
    };
    struct InvalidRange {
        bool operator==(const InvalidRange&) const = default;
    };
    struct HashMismatch {
        bool operator==(const HashMismatch&) const = default;
    };
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    struct InvalidQuery {
        std::string message;
        bool operator==(const InvalidQuery&) const = default;
    };
    struct InvalidWorkspace {
        std::string message;
        bool operator==(const InvalidWorkspace&) const = default;
    };
    // Cases in wire order.
    using Case = std::variant<RevisionMismatch, InvalidRange, HashMismatch, Cancelled, InvalidQuery,
                              InvalidWorkspace>;

    explicit CoreError(Case c) : case_(std::move(c)) {}
    // Built in place: moving a whole variant in makes GCC 12 warn of an uninitialised read.
    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Case>>>
    explicit CoreError(T c) : case_(std::in_place_type<std::decay_t<T>>, std::move(c)) {}

    const Case& value() const noexcept { return case_; }
    template <class T> bool is() const noexcept { return std::holds_alternative<T>(case_); }
    template <class T> const T& as() const { return std::get<T>(case_); }

    const char* what() const noexcept override;
    bool operator==(const CoreError& other) const { return case_ == other.case_; }

private:
    Case case_;
    mutable std::string what_;
};

inline const char* CoreError::what() const noexcept {
    if (what_.empty()) {
        what_ = std::visit(
            [](const auto& c) -> std::string {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, RevisionMismatch>)
                    return "RevisionMismatch(base: " + std::to_string(c.base) +
                           ", mirror: " + std::to_string(c.mirror) + ")";
                else if constexpr (std::is_same_v<T, InvalidRange>) return "InvalidRange";
                else if constexpr (std::is_same_v<T, HashMismatch>) return "HashMismatch";
                else if constexpr (std::is_same_v<T, Cancelled>) return "Cancelled";
                else if constexpr (std::is_same_v<T, InvalidQuery>)
                    return "InvalidQuery(message: " + c.message + ")";
                else return "InvalidWorkspace(message: " + c.message + ")";
            },
            case_);
    }
    return what_.c_str();
}

}  // namespace tovra::core

// CoreError.hpp - the one error the core's functions report to their callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <variant>

namespace TovraCore {

/// A failure of a core function that callers handle: a refused mirror delta, a cancelled folder
/// operation, a refused search query or per-folder settings. `what()` is its debug rendering,
/// for example `TovraCore.CoreError.InvalidQuery(message: "abc")`.
class CoreError : public std::exception {
public:
    struct RevisionMismatch {
        std::uint64_t base;
        std::uint64_t mirror;
        bool operator==(const RevisionMismatch&) const = default;
    };
    struct InvalidRange { bool operator==(const InvalidRange&) const = default; };
    struct HashMismatch { bool operator==(const HashMismatch&) const = default; };
    struct Cancelled { bool operator==(const Cancelled&) const = default; };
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

    explicit CoreError(Case value);

    const Case& value() const noexcept { return value_; }
    template <class C> bool is() const noexcept { return std::holds_alternative<C>(value_); }
    template <class C> const C& as() const { return std::get<C>(value_); }

    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const CoreError& other) const { return value_ == other.value_; }

private:
    Case value_;
    std::string description_;
};

/// The error of an asynchronous call whose caller cancelled it (through its GCancellable): the
/// counterpart of G_IO_ERROR_CANCELLED.
class TaskCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Operation was cancelled"; }
};

}  // namespace TovraCore

template <> struct std::hash<TovraCore::CoreError> {
    std::size_t operator()(const TovraCore::CoreError& error) const noexcept;
};

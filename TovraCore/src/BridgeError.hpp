// BridgeError.hpp - failures of the bindings themselves: a fault of the core or a mismatch
// between the two sides. Callers see them only as std::exception.
#pragma once

#include <stdexcept>
#include <string>

namespace TovraCore::detail {

// Carries faults of the bindings as a std::runtime_error plus a Kind that code can branch on. A
// fault found on this side is built from a Kind alone and takes its fixed text from describe,
// while one reported by the core goes through the corePanic factory and keeps the core's own
// message.
class BridgeError : public std::runtime_error {
public:
    enum class Kind {
        corePanic,
        bufferOverflow,
        incompleteData,
        unexpectedOptionalTag,
        unexpectedEnumCase,
        unexpectedNullPointer,
        unexpectedCallStatusCode,
        unexpectedCallError,
        unexpectedStaleHandle,
    };

    explicit BridgeError(Kind kind) : std::runtime_error(describe(kind)), kind_(kind) {}
    /// A fault reported by the core, with its message.
    static BridgeError corePanic(std::string message) { return BridgeError(std::move(message)); }

    Kind kind() const noexcept { return kind_; }

private:
    // Private, so a free message can only come in through the corePanic factory and cannot be
    // paired with another kind.
    explicit BridgeError(std::string message) : std::runtime_error(std::move(message)), kind_(Kind::corePanic) {}

    // Static because it runs while the base class is still being constructed, before kind_ has a
    // value.
    static const char* describe(Kind kind) noexcept {
        switch (kind) {
            case Kind::corePanic: return "The core failed";
            case Kind::bufferOverflow: return "Reading the requested value would read past the end of the buffer";
            case Kind::incompleteData: return "The buffer still has data after lifting its containing value";
            case Kind::unexpectedOptionalTag: return "Unexpected optional tag; should be 0 or 1";
            case Kind::unexpectedEnumCase: return "Raw enum value doesn't match any cases";
            case Kind::unexpectedNullPointer: return "Raw pointer value was null";
            case Kind::unexpectedCallStatusCode: return "Unexpected call status code from the core";
            case Kind::unexpectedCallError: return "CALL_ERROR but no errorClass specified";
            case Kind::unexpectedStaleHandle: return "The object in the handle map has been dropped already";
        }
        // Reached only by a value outside the enumerators. With no default label above, a
        // compiler's switch warning can point out a new Kind that lacks a text.
        return "The core failed";
    }

    Kind kind_;
};

}  // namespace TovraCore::detail

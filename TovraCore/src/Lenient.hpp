// Lenient.hpp - the application's way of reading the wire format, and the wire order of the
// application's records and enums.
//
// Reading is lenient where the core is strict: any non-zero Boolean byte is true and invalid
// UTF-8 becomes U+FFFD. Every other fault is a BridgeError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "BridgeError.hpp"
#include "tovra_core_interface.hpp"
#include "tovra_wire.hpp"
#include "TovraCore/AiStream.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/Records.hpp"

namespace TovraCore::detail {

struct LenientPolicy {
    [[noreturn]] static void overflow(std::size_t, std::size_t) {
        throw BridgeError(BridgeError::Kind::bufferOverflow);
    }
    // The core never writes a negative length; reading past it is impossible, so refuse it.
    [[noreturn]] static void negative(std::int32_t) { throw BridgeError(BridgeError::Kind::bufferOverflow); }
    [[noreturn]] static void optionalTag(std::uint8_t) {
        throw BridgeError(BridgeError::Kind::unexpectedOptionalTag);
    }
    [[noreturn]] static void enumCase(const char*, std::int32_t) {
        throw BridgeError(BridgeError::Kind::unexpectedEnumCase);
    }
    [[noreturn]] static void junk(std::size_t) { throw BridgeError(BridgeError::Kind::incompleteData); }
    static bool boolean(std::uint8_t byte) noexcept { return byte != 0; }
    static std::string text(const std::uint8_t* data, std::size_t len) {
        return tovra::wire::utf8_repaired(data, len);
    }
};

using LenientReader = tovra::wire::Reader<LenientPolicy>;

/// Reads exactly one value of T from the bytes.
template <class T> T decodeLenient(const std::uint8_t* data, std::size_t len) {
    return tovra::wire::decode<T, LenientPolicy>(data, len);
}

}  // namespace TovraCore::detail

#define TOVRA_APP_RECORD(T, ...) TOVRA_WIRE_RECORD(::TovraCore::T, __VA_ARGS__)
TOVRA_CORE_RECORDS(TOVRA_APP_RECORD)
#undef TOVRA_APP_RECORD

TOVRA_WIRE_RECORD(::TovraCore::TextEncoding::Utf8)
TOVRA_WIRE_RECORD(::TovraCore::TextEncoding::Utf16Le)
TOVRA_WIRE_RECORD(::TovraCore::TextEncoding::Utf16Be)
TOVRA_WIRE_RECORD(::TovraCore::TextEncoding::Latin1)
TOVRA_WIRE_RECORD(::TovraCore::TextEncoding::Legacy, name)
TOVRA_WIRE_RECORD(::TovraCore::AiAnswer::Text, text)
TOVRA_WIRE_RECORD(::TovraCore::AiAnswer::Truncated)
TOVRA_WIRE_RECORD(::TovraCore::AiAnswer::Failed, kind, message)
TOVRA_WIRE_RECORD(::TovraCore::AiModels::Listed, models)
TOVRA_WIRE_VARIANT_ENUM(::TovraCore::TextEncoding, "TextEncoding")
TOVRA_WIRE_VARIANT_ENUM(::TovraCore::AiAnswer, "AiAnswer")
TOVRA_WIRE_VARIANT_ENUM(::TovraCore::AiModels, "AiModels")

#define TOVRA_APP_ZERO(x) 0
#define TOVRA_APP_PLAIN_ENUM(E, ...)             \
    TOVRA_WIRE_PLAIN_ENUM(::TovraCore::E, #E,    \
        static_cast<std::int32_t>(std::initializer_list<int>{TOVRA_FOR_EACH(TOVRA_APP_ZERO, __VA_ARGS__)}.size()))
TOVRA_CORE_PLAIN_ENUMS(TOVRA_APP_PLAIN_ENUM)
#undef TOVRA_APP_PLAIN_ENUM
#undef TOVRA_APP_ZERO

// The error's payloads are records of their own; the error itself is an enum of them.
TOVRA_WIRE_RECORD(::TovraCore::CoreError::RevisionMismatch, base, mirror)
TOVRA_WIRE_RECORD(::TovraCore::CoreError::InvalidRange)
TOVRA_WIRE_RECORD(::TovraCore::CoreError::HashMismatch)
TOVRA_WIRE_RECORD(::TovraCore::CoreError::Cancelled)
TOVRA_WIRE_RECORD(::TovraCore::CoreError::InvalidQuery, message)
TOVRA_WIRE_RECORD(::TovraCore::CoreError::InvalidWorkspace, message)

template <> struct tovra::wire::Custom<::TovraCore::CoreError> {
    using T = ::TovraCore::CoreError;
    static void write(Writer& w, const T& e) {
        w.integer(static_cast<std::int32_t>(e.value().index() + 1));
        std::visit([&](const auto& c) { tovra::wire::write(w, c); }, e.value());
    }
    template <class P> static T read(Reader<P>& r) {
        const auto tag = r.tag("CoreError", static_cast<std::int32_t>(std::variant_size_v<T::Case>));
        return T(detail::readAlternative<T::Case>(r, static_cast<std::size_t>(tag - 1),
                                                   std::make_index_sequence<std::variant_size_v<T::Case>>{}));
    }
};

// Call.hpp - making one call into the core: lower the arguments, call the export with a zeroed
// status, check the status, lift the result.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "BridgeError.hpp"
#include "Compatibility.hpp"
#include "CoreApi.hpp"
#include "Fatal.hpp"
#include "Lenient.hpp"
#include "TovraCore/AiStream.hpp"
#include "TovraCore/CancelToken.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/Records.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace TovraCore::detail {

/// The application's C++ type for each interface type name.
namespace types {
using Void = void;
using Bool = bool;
using UInt16 = std::uint16_t;
using UInt32 = std::uint32_t;
using Int32 = std::int32_t;
using UInt64 = std::uint64_t;
using String = std::string;
using Data = std::vector<std::uint8_t>;
using TovraCore::AiAction, TovraCore::AiAnswer, TovraCore::AiCommand, TovraCore::AiErrorKind,
    TovraCore::AiFlat, TovraCore::AiHeader, TovraCore::AiImage, TovraCore::AiMessage, TovraCore::AiModels,
    TovraCore::AiProtocol, TovraCore::AiRequest, TovraCore::AiTextTail, TovraCore::AiTool, TovraCore::AiUsage, TovraCore::AiVar,
    TovraCore::DailyPlan, TovraCore::DateNames, TovraCore::DecodedDestination, TovraCore::DecodedText,
    TovraCore::FileTags, TovraCore::FolderTags, TovraCore::Moment, TovraCore::SearchHit,
    TovraCore::SearchOptions, TovraCore::SearchResult, TovraCore::TextChange, TovraCore::TextEncoding,
    TovraCore::WorkspaceSettings;
using OptionString = std::optional<std::string>;
using OptionUInt32 = std::optional<std::uint32_t>;
using OptionSequenceString = std::optional<std::vector<std::string>>;
using OptionAiImage = std::optional<AiImage>;
using OptionAiUsage = std::optional<AiUsage>;
using OptionDecodedText = std::optional<DecodedText>;
using SequenceString = std::vector<std::string>;
using SequenceAiMessage = std::vector<AiMessage>;
using SequenceAiVar = std::vector<AiVar>;
using SequenceTextChange = std::vector<TextChange>;
using DictionaryStringString = std::map<std::string, std::string>;
using RopeMirror = std::shared_ptr<TovraCore::RopeMirror>;
using AiStream = std::shared_ptr<TovraCore::AiStream>;
using CancelToken = std::shared_ptr<TovraCore::CancelToken>;
}  // namespace types

/// A receiver's handle, already cloned for the call.
struct Receiver {};

template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

/// How the application passes a value of interface type T.
template <class T>
using Param = std::conditional_t<
    std::is_same_v<T, std::string>, std::string_view,
    std::conditional_t<std::is_same_v<T, std::vector<std::uint8_t>>, std::span<const std::uint8_t>,
                       std::conditional_t<std::is_same_v<T, Receiver>, std::uint64_t,
                                          std::conditional_t<std::is_arithmetic_v<T> || std::is_enum_v<T>, T,
                                                             const T&>>>>;

/// A new core buffer holding a copy of `bytes`. Any failure stops the process.
CoreBuffer bufferFromBytes(std::span<const std::uint8_t> bytes) noexcept;
/// A new buffer of the core with room for `size` bytes, not yet written.
CoreBuffer newBuffer(std::size_t size) noexcept;
/// Gives a buffer back to the core. Any failure stops the process.
void freeBuffer(CoreBuffer buffer) noexcept;

/// Turns a status into a return or a throw. `handler` lifts the error of code 1.
using ErrorHandler = CoreError (*)(CoreBuffer);
void checkCallStatus(CoreCallStatus& status, ErrorHandler handler);

/// Reads the CoreError from an error buffer and frees it; throws BridgeError when it does not lift.
CoreError liftCoreError(CoreBuffer buffer);

/// Runs `call` with a zeroed status after the compatibility gate and checks the status.
template <class F> auto makeCoreCall(F&& call, ErrorHandler handler) {
    ensureCoreInitialized();
    CoreCallStatus status{};
    if constexpr (std::is_void_v<decltype(call(&status))>) {
        call(&status);
        checkCallStatus(status, handler);
    } else {
        auto raw = call(&status);
        checkCallStatus(status, handler);
        return raw;
    }
}

/// A top-level text from the core: invalid UTF-8 becomes U+FFFD; the buffer is freed.
std::string liftString(CoreBuffer buffer);

/// A value read from a buffer of the core; the buffer is freed.
template <class T> T liftBuffer(CoreBuffer buffer) {
    if (!buffer.data) {
        freeBuffer(buffer);
        throw BridgeError(BridgeError::Kind::unexpectedNullPointer);
    }
    try {
        T value = decodeLenient<T>(buffer.data, static_cast<std::size_t>(buffer.len));
        freeBuffer(buffer);
        return value;
    } catch (...) {
        freeBuffer(buffer);
        throw;
    }
}

/// The nested form of a value in a new buffer; text is repaired to valid UTF-8 on the way. The
/// value is measured first and then written straight into the core's buffer, so that a long
/// one (a received chunk of an answer) is copied once, not into an array and then again.
template <class T> CoreBuffer lowerBuffer(const T& value) noexcept {
    CoreBuffer out{};
    try {
        tovra::wire::Writer counter = tovra::wire::Writer::counting(true);
        tovra::wire::write(counter, value);
        out = newBuffer(counter.size());
        tovra::wire::Writer writer = tovra::wire::Writer::into(out.data, true);
        tovra::wire::write(writer, value);
    } catch (const std::exception& e) {
        fatal(e.what());
    }
    return out;
}

template <class T> auto lower(Param<T> value) noexcept {
    if constexpr (std::is_same_v<T, std::string>) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(value.data());
        if (tovra::wire::utf8_valid_up_to(p, value.size()) == value.size())
            return bufferFromBytes({p, value.size()});
        const std::string fixed = tovra::wire::utf8_repaired(p, value.size());
        return bufferFromBytes({reinterpret_cast<const std::uint8_t*>(fixed.data()), fixed.size()});
    } else if constexpr (std::is_same_v<T, bool>) {
        return static_cast<std::int8_t>(value ? 1 : 0);
    } else if constexpr (std::is_same_v<T, Receiver> || std::is_integral_v<T>) {
        return value;
    } else if constexpr (IsSharedPtr<T>::value) {
        if (!value) fatal("a null object was passed to the core");
        return value->cloneHandle();
    } else {
        return lowerBuffer(value);
    }
}

template <class R, class Raw> R lift(Raw raw) {
    if constexpr (std::is_same_v<R, std::string>) return liftString(raw);
    else if constexpr (std::is_same_v<R, bool>) return raw != 0;
    else if constexpr (std::is_integral_v<R>) return raw;
    else if constexpr (IsSharedPtr<R>::value) return std::make_shared<typename R::element_type>(raw);
    else return liftBuffer<R>(raw);
}

/// One synchronous call: lowers `args` as interface types Ts in order, calls `fn`, checks the
/// status with `handler`, lifts the result as R. Failures are thrown.
template <class R, class... Ts, class Fn> R callExport(Fn fn, ErrorHandler handler, Param<Ts>... args) {
    ensureCoreInitialized();
    // Braced initialisation lowers strictly left to right.
    std::tuple<decltype(lower<Ts>(args))...> lowered{lower<Ts>(args)...};
    auto raw = [&] {
        return makeCoreCall(
            [&](CoreCallStatus* status) {
                return std::apply([&](auto... c) { return fn(c..., status); }, lowered);
            },
            handler);
    };
    if constexpr (std::is_void_v<R>) raw();
    else return lift<R>(raw());
}

/// A call whose failure no caller can handle: any failure stops the process.
template <class R, class... Ts, class Fn> R callPlain(Fn fn, Param<Ts>... args) noexcept {
    try {
        return callExport<R, Ts...>(fn, nullptr, args...);
    } catch (const std::exception& e) {
        fatal(e.what());
    }
}

/// A call of a function that throws CoreError: every failure reaches the caller.
template <class R, class... Ts, class Fn> R callThrowing(Fn fn, Param<Ts>... args) {
    return callExport<R, Ts...>(fn, &liftCoreError, args...);
}

/// Stops the process when an object without a core object is about to reach the core.
inline void requireHandle(std::uint64_t handle) noexcept {
    if (handle == 0) fatal("an object made without a core object was passed to the core");
}

}  // namespace TovraCore::detail

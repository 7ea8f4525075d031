// Call.cpp - buffers and call statuses on the application side.
#include "Call.hpp"

#include <limits>

namespace TovraCore::detail {

// Moves bytes between the application and buffers owned by the core, and turns the status of each
// call into a return or an exception. The buffer functions go through makeCoreCall without an
// error handler and end the process on failure, so lowering and cleanup code needs no error path.
// The lifting functions use up the buffer they are given.
CoreBuffer bufferFromBytes(std::span<const std::uint8_t> bytes) noexcept {
    // The length crosses as a signed 32-bit number, so this must come before the cast: 2147483648
    // would turn into -2147483648.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        fatal("a buffer of more than 2147483647 bytes cannot cross to the core");
    try {
        return makeCoreCall(
            [&](CoreCallStatus* status) {
                return coreApi().buffer_from_bytes(
                    ForeignBytes{static_cast<std::int32_t>(bytes.size()), bytes.data()}, status);
            },
            nullptr);
    } catch (const std::exception& e) {
        fatal(e.what());
    }
}

CoreBuffer newBuffer(std::size_t size) noexcept {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        fatal("a buffer of more than 2147483647 bytes cannot cross to the core");
    try {
        return makeCoreCall(
            [&](CoreCallStatus* status) { return coreApi().buffer_alloc(static_cast<std::int32_t>(size), status); },
            nullptr);
    } catch (const std::exception& e) {
        fatal(e.what());
    }
}

void freeBuffer(CoreBuffer buffer) noexcept {
    try {
        makeCoreCall([&](CoreCallStatus* status) { coreApi().buffer_free(buffer, status); }, nullptr);
    } catch (const std::exception& e) {
        fatal(e.what());
    }
}

std::string liftString(CoreBuffer buffer) {
    std::string text;
    // A null data pointer yields an empty string, but the buffer still goes back to the core
    // below.
    if (buffer.data) text = tovra::wire::utf8_repaired(buffer.data, static_cast<std::size_t>(buffer.len));
    freeBuffer(buffer);
    return text;
}

CoreError liftCoreError(CoreBuffer buffer) { return liftBuffer<CoreError>(buffer); }

void checkCallStatus(CoreCallStatus& status, ErrorHandler handler) {
    switch (status.code) {
        case 0:
            return;
        case 1:
            // The handler takes over errorBuf. liftCoreError frees it whether or not the error can
            // be read, so freeing it here as well would be a double free.
            if (handler) throw handler(status.errorBuf);
            freeBuffer(status.errorBuf);
            throw BridgeError(BridgeError::Kind::unexpectedCallError);
        case 2:
            // liftString frees the buffer while reading the message, which is why only the empty
            // case below frees it itself.
            if (status.errorBuf.len > 0) throw BridgeError::corePanic(liftString(status.errorBuf));
            freeBuffer(status.errorBuf);
            throw BridgeError::corePanic("The core failed without saying why");
        case 3:
            fatal("Cancellation not supported yet");
        default:
            throw BridgeError(BridgeError::Kind::unexpectedCallStatusCode);
    }
}

}  // namespace TovraCore::detail

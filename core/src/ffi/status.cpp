// status.cpp - writing a call's outcome into its status.
#include "ffi/status.hpp"

#include "ffi/buffer.hpp"
#include "ffi/handles.hpp"
#include "ffi/types.hpp"

namespace tovra::core::ffi {

std::atomic<std::int64_t>& live_objects() noexcept {
    static std::atomic<std::int64_t> count{0};
    return count;
}

void set_core_error(CoreCallStatus* status, const CoreError& error) noexcept {
    status->code = kCodeError;
    try {
        status->errorBuf = lower_buffer(error);
    } catch (...) {
        // Not even the error could be lowered: report a fault with no text instead.
        status->code = kCodeFault;
        status->errorBuf = CoreBuffer{};
    }
}

void set_fault(CoreCallStatus* status, std::string_view message) noexcept {
    status->code = kCodeFault;
    try {
        status->errorBuf = make_buffer(message);
    } catch (...) {
        status->errorBuf = CoreBuffer{};
    }
}

}  // namespace tovra::core::ffi

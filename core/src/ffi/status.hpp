// status.hpp - writing a call's outcome into its CoreCallStatus.
#pragma once

#include <cstdint>
#include <string_view>

#include "tovra_core.h"

namespace tovra::core {
class CoreError;
}

namespace tovra::core::ffi {

inline constexpr std::int8_t kCodeSuccess = 0;
inline constexpr std::int8_t kCodeError = 1;
inline constexpr std::int8_t kCodeFault = 2;
inline constexpr std::int8_t kCodeCancelled = 3;

/// Code 1 with the error's nested form.
void set_core_error(CoreCallStatus* status, const CoreError& error) noexcept;

/// Code 2 with `message` as its bytes; when even that fails, code 2 with an all-zero buffer.
void set_fault(CoreCallStatus* status, std::string_view message) noexcept;

}  // namespace tovra::core::ffi

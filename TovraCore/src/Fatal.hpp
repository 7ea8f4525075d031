// Fatal.hpp - stopping the process on a failure that no caller can handle.
#pragma once

#include <string_view>

namespace TovraCore::detail {

/// Writes `message` to standard error and aborts.
[[noreturn]] void fatal(std::string_view message) noexcept;

}  // namespace TovraCore::detail

// WriteAll.hpp - writes that finish what they start.
#pragma once

#include <string_view>

namespace tovra {

/// Writes all of `bytes` to `fd`, retrying short and interrupted writes. False on an error,
/// with errno kept; some bytes may have been written then.
bool writeAll(int fd, std::string_view bytes);

}  // namespace tovra

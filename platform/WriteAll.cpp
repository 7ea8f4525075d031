// WriteAll.cpp
#include "platform/WriteAll.hpp"

#include <unistd.h>

#include <cerrno>

namespace tovra {

// Drops the written prefix from the view after each write, so the next pass continues where it
// ended; empty input succeeds without a write.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // No progress and no error would loop for ever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace tovra

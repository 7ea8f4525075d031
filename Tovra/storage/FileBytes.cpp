/*
 * Reads a descriptor or a named file to its end, with one loop serving both the string and the
 * byte vector.
 */
#include "storage/FileBytes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tovra {

namespace {

template <class Buffer> bool appendToEnd(int fd, Buffer& out) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            out.insert(out.end(), chunk, chunk + n);
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            // Bytes read before the error stay in `out`; an interrupted read is simply tried
            // again.
            return false;
        }
    }
}

}  // namespace

bool readToEnd(int fd, std::string& out) { return appendToEnd(fd, out); }
bool readToEnd(int fd, std::vector<std::uint8_t>& out) { return appendToEnd(fd, out); }

std::optional<std::vector<std::uint8_t>> readWhole(const std::filesystem::path& file) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    const bool ok = readToEnd(fd, bytes);
    ::close(fd);
    // A partial read is thrown away, while an empty file gives an empty vector.
    if (!ok) return std::nullopt;
    return bytes;
}

}  // namespace tovra

// ReadFile.cpp
#include "platform/ReadFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tovra {

namespace {

// Reads open descriptors or whole files into strings or byte vectors under a byte limit. The
// path-based readers go through openForReading, which opens first and then checks the open
// descriptor, so the checks and the reads concern the same file; appendAll then does the reading
// for both buffer types. Failures travel as an errno value through an optional pointer that is
// written only on failure, so success has to be told from the return value.
void fail(int* error, int code) {
    if (error) *error = code;
}

template <class Buffer> bool appendAll(int fd, Buffer& out, const ReadOptions& options, int* error) {
    char chunk[65536];
    std::size_t total = 0;
    for (;;) {
        // One byte beyond the limit tells an overlong file from one of exactly the limit.
        const std::size_t room = options.limit - total;
        // With a limit of 10 and no prefix, the first read asks for 11 bytes: 10 fit, 11 fail
        // below. The extra byte is added only when room is smaller than the chunk, which also
        // keeps the sum from overflowing at the default limit. With prefix, the request shrinks to
        // 0 once the limit is reached.
        const std::size_t want = std::min(sizeof chunk, options.prefix ? room : room + (room < sizeof chunk));
        if (want == 0) return true;
        const ssize_t n = ::read(fd, chunk, want);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(error, errno);
            return false;
        }
        if (static_cast<std::size_t>(n) > room) {
            fail(error, EFBIG);
            return false;
        }
        // Chunks appended before a later failure stay in out.
        out.insert(out.end(), chunk, chunk + n);
        total += static_cast<std::size_t>(n);
    }
}

template <class Buffer>
std::optional<Buffer> readWhole(const std::filesystem::path& file, const ReadOptions& options, int* error) {
    const UniqueFd fd = openForReading(file, options, error);
    if (!fd) return std::nullopt;
    Buffer bytes;
    struct ::stat st {};
    // The size only saves reallocations; appendAll reads to the end of the file whatever fstat
    // reported.
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0)
        bytes.reserve(std::min(static_cast<std::size_t>(st.st_size), options.limit));
    if (!appendAll(fd.get(), bytes, options, error)) return std::nullopt;
    return bytes;
}

}  // namespace

UniqueFd openForReading(const std::filesystem::path& file, const ReadOptions& options, int* error) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (options.noFollow ? O_NOFOLLOW : 0);
    UniqueFd fd(::openat(options.dirFd, file.c_str(), flags));
    if (!fd) {
        fail(error, errno);
        return fd;
    }
    struct ::stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        // The error is stored before fd's destructor closes the file, which could change errno.
        fail(error, errno);
        return {};
    }
    if (options.regularOnly && !S_ISREG(st.st_mode)) {
        fail(error, EINVAL);
        return {};
    }
    if (options.ownerOnly && (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        fail(error, EPERM);
        return {};
    }
    return fd;
}

bool readAll(int fd, std::string& out, const ReadOptions& options, int* error) {
    return appendAll(fd, out, options, error);
}

bool readAll(int fd, std::vector<std::uint8_t>& out, const ReadOptions& options, int* error) {
    return appendAll(fd, out, options, error);
}

std::optional<std::string> readFile(const std::filesystem::path& file, const ReadOptions& options, int* error) {
    return readWhole<std::string>(file, options, error);
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& file, const ReadOptions& options,
                                                       int* error) {
    return readWhole<std::vector<std::uint8_t>>(file, options, error);
}

}  // namespace tovra

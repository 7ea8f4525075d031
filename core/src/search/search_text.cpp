#include "search/search_text.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "search/limits.hpp"
#include "search/path_text.hpp"
#include "text/decode.hpp"

namespace tovra::core {

namespace {
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
}  // namespace

ReadBuffer::~ReadBuffer() { release(); }

void ReadBuffer::release() noexcept {
    if (mapping_) munmap(mapping_, mapped_);
    else std::free(data_);
    data_ = nullptr;
    mapping_ = nullptr;
    capacity_ = mapped_ = 0;
}

void ReadBuffer::reserve(std::size_t want, std::size_t keep) {
    if (want <= capacity_) return;
    const std::size_t grown = std::max({want, capacity_ * 2, std::size_t{64 * 1024}});
    char* data = nullptr;
    void* mapping = nullptr;
    std::size_t mapped = 0;
    std::size_t capacity = grown;
    if (grown >= search_limits::kHugeReadBuffer) {
        // Whole huge pages, aligned, so the kernel can back every one of them.
        capacity = (grown + kHugePage - 1) / kHugePage * kHugePage;
        mapped = capacity + kHugePage;
        mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) throw std::bad_alloc();
        const auto at = (reinterpret_cast<std::uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
        data = reinterpret_cast<char*>(at);
        madvise(data, capacity, MADV_HUGEPAGE);
    } else {
        data = static_cast<char*>(std::malloc(capacity));
        if (!data) throw std::bad_alloc();
    }
    if (keep) std::memcpy(data, data_, keep);
    release();
    data_ = data;
    capacity_ = capacity;
    mapping_ = mapping;
    mapped_ = mapped;
}

bool SearchText::read(int dir_fd, const char* name, bool follow, std::uint64_t& size) {
    text_ = {};
    binary_ = false;
    size = 0;
    const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return false;
    struct stat st;
    std::size_t want = 64 * 1024;
    // A regular file read up to the size it had is taken as whole: one read of it returning
    // nothing would be a second system call per file, for a file growing while it is searched.
    std::size_t expected = SIZE_MAX;
    if (fstat(fd, &st) == 0) {
        size = static_cast<std::uint64_t>(st.st_size);
        if (S_ISREG(st.st_mode)) {
            want = static_cast<std::size_t>(st.st_size) + 1;
            if (st.st_size > 0) expected = static_cast<std::size_t>(st.st_size);
        }
    }
    std::size_t length = 0;
    bool ok = true;
    for (;;) {
        if (buffer_.capacity() - length < 1 || buffer_.capacity() < want)
            buffer_.reserve(std::max(want, length + 64 * 1024), length);
        const ssize_t n = ::read(fd, buffer_.data() + length, buffer_.capacity() - length);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        length += static_cast<std::size_t>(n);
        if (length == expected) break;
        want = length + 1;  // the file may be longer than it said
    }
    close(fd);
    if (!ok) return false;

    std::string_view bytes(buffer_.data(), length);
    const ByteSurvey survey = survey_bytes(bytes);
    if (survey.utf8 && !survey.cr && (survey.high || !survey.esc)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
        text_ = bytes;
        return true;
    }
    // Decoding keeps a NUL byte as U+0000 and writes at most three bytes per byte before it,
    // except for the UTF-16 forms, which a byte-order mark announces.
    const bool utf16 = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
    const std::size_t probe = std::min(bytes.size(), search_limits::kBinaryProbeBytes / 3);
    if (!utf16 && std::memchr(bytes.data(), 0, probe)) {
        binary_ = true;
        return true;
    }
    decoded_ = decode_text(as_bytes(bytes)).text;
    // The engine trusts its subjects to be UTF-8.
    if (!survey_bytes(decoded_).utf8) decoded_ = path_text(decoded_);
    text_ = decoded_;
    return true;
}

}  // namespace tovra::core

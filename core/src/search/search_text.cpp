#include "search/search_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "search/limits.hpp"
#include "search/path_text.hpp"
#include "text/decode.hpp"

namespace tovra::core {

bool SearchText::read(int dir_fd, const char* name, bool follow, std::uint64_t& size) {
    text_ = {};
    binary_ = false;
    size = 0;
    const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
    if (fd < 0) return false;
    struct stat st;
    std::size_t want = 64 * 1024;
    if (fstat(fd, &st) == 0) {
        size = static_cast<std::uint64_t>(st.st_size);
        if (S_ISREG(st.st_mode)) want = static_cast<std::size_t>(st.st_size) + 1;
    }
    std::size_t length = 0;
    bool ok = true;
    for (;;) {
        if (capacity_ - length < 1 || capacity_ < want) {
            const std::size_t grown = std::max({want, capacity_ * 2, length + 64 * 1024});
            auto bigger = std::make_unique_for_overwrite<char[]>(grown);
            if (length) std::memcpy(bigger.get(), buffer_.get(), length);
            buffer_ = std::move(bigger);
            capacity_ = grown;
        }
        const ssize_t n = ::read(fd, buffer_.get() + length, capacity_ - length);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        length += static_cast<std::size_t>(n);
        want = length + 1;  // the file may be longer than it said
    }
    close(fd);
    if (!ok) return false;

    std::string_view bytes(buffer_.get(), length);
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

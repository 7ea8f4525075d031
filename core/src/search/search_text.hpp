// search_text.hpp - a note file's bytes made ready for searching, in a buffer reused per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tovra::core {

class SearchText {
public:
    /// Reads the file `name` relative to `dir_fd` (a plain path with AT_FDCWD). Bytes that are
    /// valid UTF-8 without CR, and not pure 7-bit text holding ESC, are searched as they are
    /// (less a UTF-8 byte-order mark); anything else is decoded to LF text. `size` receives the
    /// on-disk size (0 when unknown). Returns false when the file cannot be opened or read.
    bool read(int dir_fd, const char* name, bool follow, std::uint64_t& size);

    /// The searchable text of the last successful read.
    std::string_view text() const noexcept { return text_; }

    /// True when the last file read is binary beyond doubt: bytes that need decoding and have
    /// a NUL so early that their text would have one in its first 64 KiB, whatever the
    /// encoding. Such a file is not decoded, and text() is empty.
    bool binary() const noexcept { return binary_; }

private:
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::string decoded_;
    std::string_view text_;
    bool binary_ = false;
};

}  // namespace tovra::core

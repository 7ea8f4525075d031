// search_text.hpp - a note file's bytes made ready for searching, in a buffer reused per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovra::core {

/// A growable byte buffer for whole files. Large ones are mapped on their own and asked for
/// transparent huge pages: every fresh 4 KiB page costs a page fault, and a walk thread that
/// reads a few large files would otherwise take hundreds of them per file size it reaches.
class ReadBuffer {
public:
    ReadBuffer() = default;
    ~ReadBuffer();
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    char* data() const noexcept { return data_; }
    std::size_t capacity() const noexcept { return capacity_; }

    /// Makes room for at least `want` bytes, keeping the first `keep` bytes.
    void reserve(std::size_t want, std::size_t keep);

private:
    void release() noexcept;

    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    void* mapping_ = nullptr;  // set when data_ lies in a mapping of its own
    std::size_t mapped_ = 0;
};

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
    ReadBuffer buffer_;
    std::string decoded_;
    std::string_view text_;
    bool binary_ = false;
};

}  // namespace tovra::core

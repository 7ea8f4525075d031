// buffer.hpp - CoreBuffer on the core side: making, checking and releasing the boundary's buffers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tovra_core.h"

namespace tovra::core::ffi {

/// A new buffer of `size` bytes, not yet written; the same shape as make_buffer's.
CoreBuffer new_buffer(std::size_t size);
/// A buffer of `size` bytes for a change that is read again and again, as a streamed answer's
/// text is: while the process's one block for them is free and large enough it is lent out, and
/// release_buffer takes it back, so a read writes into pages the reads before it mapped rather
/// than into fresh ones. Otherwise a new buffer.
CoreBuffer change_buffer(std::size_t size);
/// A new buffer holding a copy of the bytes; never has a null `data` (an empty buffer points at
/// a static byte and owns no memory).
CoreBuffer make_buffer(std::span<const std::uint8_t> bytes);
inline CoreBuffer make_buffer(std::string_view text) {
    return make_buffer({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

/// Returns the message of the shape fault of `buf`, or nothing when it is well formed: `len` at
/// most `capacity`, and a null `data` only with both zero.
const char* buffer_shape_fault(const CoreBuffer& buf) noexcept;

/// Releases the memory of a well-formed buffer (only when `capacity` is above 0).
void release_buffer(const CoreBuffer& buf) noexcept;

/// An argument buffer the core has taken over: released when this goes, unless its shape was
/// wrong (such a buffer was not made by the core, so nothing of it is freed).
class OwnedBuffer {
public:
    explicit OwnedBuffer(CoreBuffer buf) noexcept : buf_(buf) {}
    OwnedBuffer(OwnedBuffer&& other) noexcept : buf_(other.buf_) { other.buf_ = CoreBuffer{}; }
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    ~OwnedBuffer() {
        if (!buffer_shape_fault(buf_)) release_buffer(buf_);
    }

    /// The bytes; throws std::runtime_error with the shape fault for a malformed buffer.
    std::span<const std::uint8_t> bytes() const;

private:
    CoreBuffer buf_;
};

}  // namespace tovra::core::ffi

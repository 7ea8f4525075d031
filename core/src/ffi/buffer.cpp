// buffer.cpp - the boundary's buffers and the two buffer exports.
#include "ffi/buffer.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

#include "ffi/export.hpp"
#include "ffi/status.hpp"
#include "tovra_growing_text.hpp"

namespace tovra::core::ffi {

namespace {
// What an empty buffer points at: never read, never freed.
std::uint8_t empty_byte;

// The block change_buffer lends out. Its pages are mapped as the changes written into it reach
// them, and stay: it lives as long as the process, holding the longest change read so far.
struct ChangeBlock {
    static constexpr std::size_t kSize = 1 << 20;
    std::mutex mutex;
    std::uint8_t* data = nullptr;
    std::size_t mapped = 0;
    bool lent = false;
};

// Never destroyed: a buffer may come back on another thread while the process exits.
ChangeBlock& change_block() {
    static auto* block = new ChangeBlock;
    return *block;
}

// The block's memory, once it exists: release_buffer knows it without taking the lock.
std::atomic<std::uint8_t*> change_block_data{nullptr};
}  // namespace

CoreBuffer new_buffer(std::size_t size) {
    if (size == 0) return CoreBuffer{0, 0, &empty_byte};
    auto* data = static_cast<std::uint8_t*>(std::malloc(size));
    if (!data) throw std::bad_alloc();
    // Written whole right after, a long text's buffer has its pages mapped in one call. A short
    // one is mostly memory handed out before, as the pieces of a stream fed one after another
    // are, whose pages are mapped already: asking again would cost a call per piece.
    constexpr std::size_t kLong = 64 * 1024;
    if (size >= kLong) prefault(data, size);
    return CoreBuffer{size, size, data};
}

CoreBuffer change_buffer(std::size_t size) {
    if (size == 0 || size > ChangeBlock::kSize) return new_buffer(size);
    ChangeBlock& block = change_block();
    const std::lock_guard lock(block.mutex);
    if (block.lent) return new_buffer(size);
    if (!block.data) {
        block.data = static_cast<std::uint8_t*>(std::malloc(ChangeBlock::kSize));
        if (!block.data) throw std::bad_alloc();
        change_block_data.store(block.data);
    }
    if (size > block.mapped) {
        prefault(block.data + block.mapped, size - block.mapped);
        block.mapped = size;
    }
    block.lent = true;
    return CoreBuffer{ChangeBlock::kSize, size, block.data};
}

CoreBuffer make_buffer(std::span<const std::uint8_t> bytes) {
    CoreBuffer out = new_buffer(bytes.size());
    if (!bytes.empty()) std::memcpy(out.data, bytes.data(), bytes.size());
    return out;
}

const char* buffer_shape_fault(const CoreBuffer& buf) noexcept {
    if (buf.data) {
        if (buf.capacity < buf.len) return "buffer length exceeds its capacity";
        return nullptr;
    }
    if (buf.len != 0) return "null buffer had a non-zero length";
    if (buf.capacity != 0) return "null buffer had a non-zero capacity";
    return nullptr;
}

void release_buffer(const CoreBuffer& buf) noexcept {
    if (buf.data && buf.data == change_block_data.load()) {
        ChangeBlock& block = change_block();
        const std::lock_guard lock(block.mutex);
        block.lent = false;
        return;
    }
    if (buf.data && buf.capacity > 0) std::free(buf.data);
}

std::span<const std::uint8_t> OwnedBuffer::bytes() const {
    if (const char* fault = buffer_shape_fault(buf_)) throw std::runtime_error(fault);
    return {buf_.data, static_cast<std::size_t>(buf_.len)};
}

}  // namespace tovra::core::ffi

using namespace tovra::core::ffi;

extern "C" TOVRA_EXPORT CoreBuffer ffi_tovra_core_buffer_from_bytes(ForeignBytes bytes,
                                                                    CoreCallStatus* status) {
    return guarded<CoreBuffer>(status, [&] {
        if (bytes.data && bytes.len < 0)
            throw std::runtime_error("bytes length negative or overflowed: " +
                                     std::to_string(bytes.len));
        if (!bytes.data && bytes.len != 0)
            throw std::runtime_error("null ForeignBytes had non-zero length");
        return make_buffer({bytes.data, static_cast<std::size_t>(bytes.data ? bytes.len : 0)});
    });
}

extern "C" TOVRA_EXPORT CoreBuffer ffi_tovra_core_buffer_alloc(std::int32_t len, CoreCallStatus* status) {
    return guarded<CoreBuffer>(status, [&] {
        if (len < 0) throw std::runtime_error("buffer length negative: " + std::to_string(len));
        return new_buffer(static_cast<std::size_t>(len));
    });
}

extern "C" TOVRA_EXPORT void ffi_tovra_core_buffer_free(CoreBuffer buf, CoreCallStatus* status) {
    guarded<void>(status, [&] {
        if (const char* fault = buffer_shape_fault(buf)) throw std::runtime_error(fault);
        release_buffer(buf);
    });
}

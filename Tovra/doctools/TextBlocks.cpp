// TextBlocks.cpp
#include "doctools/TextBlocks.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace tovra {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Holds a file of the largest size a document may have, with room to spare.
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

/// A block of at least `size` bytes on 2 MiB boundaries, asked for on huge pages; unmapped
/// when the last text in it goes.
std::shared_ptr<char> mapBlock(std::size_t size) {
    const std::size_t length = size + kHugePage;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return std::shared_ptr<char>(new char[size], std::default_delete<char[]>());
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    char* aligned = reinterpret_cast<char*>((start + kHugePage - 1) & ~(kHugePage - 1));
    // Only a hint: without huge pages the block works the same, only slower to fill.
    ::madvise(aligned, size, MADV_HUGEPAGE);
    return std::shared_ptr<char>(aligned, [mapped, length](char*) { ::munmap(mapped, length); });
}

}  // namespace

char* TextBlocks::room(std::size_t size) {
    if (!block_ || capacity_ - used_ < size) {
        capacity_ = std::max(size, kBlockBytes);
        block_ = mapBlock(capacity_);
        used_ = 0;
    }
    room_ = block_.get() + used_;
    return room_;
}

SharedText TextBlocks::keep(std::size_t size) {
    const std::string_view text(room_, size);
    used_ += size;
    return SharedText(std::shared_ptr<const void>(block_, room_), text);
}

}  // namespace tovra

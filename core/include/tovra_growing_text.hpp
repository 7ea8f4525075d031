// tovra_growing_text.hpp - a text that grows by many small pieces into a long one, as a streamed
// answer does on both sides of the boundary, and the fresh memory such a text is written into.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tovra {

/// Maps every page that [data, data + size), which is about to be written, reaches into, in one
/// call: fresh memory otherwise costs a page fault per page as it is first written, several
/// times what copying a page costs. The pages at either end count too: they are part of the
/// same mapping, and a room written 64 KiB at a time would otherwise fault once per block on
/// the page it shares with the block before. A room of a few pages is left alone, and so is
/// every page on a kernel without the call.
inline void prefault(void* data, std::size_t size) noexcept {
    constexpr std::size_t kWorthIt = 16 * 1024;
    if (size < kWorthIt) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

/// Appends `more` to `text`. Its room grows fourfold when it runs out, so a long text is copied
/// about a third of its length in all rather than its whole length; and a text that outgrows
/// 64 KiB gets 1 MiB at once, so a long answer is not copied from room to room on its way there.
/// The room's pages are mapped as the text reaches them, 64 KiB at a time in one call each: a
/// room costs only the pages the text fills, and mapping a page costs more than copying it.
inline void append_growing(std::string& text, std::string_view more) {
    constexpr std::size_t kBlock = 64 * 1024;
    constexpr std::size_t kLongRoom = 1 << 20;
    const auto block_end = [](std::size_t at) { return (at + kBlock - 1) / kBlock * kBlock; };
    const std::size_t from = text.size(), to = from + more.size();
    if (to > text.capacity()) {
        std::size_t room = std::max(to, 4 * text.capacity());
        if (room > kBlock) room = std::max(room, kLongRoom);
        std::string grown;
        grown.reserve(room);
        prefault(grown.data(), std::min(block_end(to), grown.capacity()));
        grown.append(text);
        text.swap(grown);
    } else if (to > block_end(from)) {
        prefault(text.data() + block_end(from), std::min(block_end(to), text.capacity()) - block_end(from));
    }
    text.append(more);
}

}  // namespace tovra

// TextBlocks.hpp - memory for the notes a snapshot reads: a few large blocks, each filled with
// many files one after another, instead of one allocation per file. Every page of a fresh
// allocation costs a fault when first written; blocks on huge pages take one fault per 2 MiB,
// which is most of the time a read of a whole folder of notes takes.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "doctools/SharedText.hpp"

namespace tovra {

/// One thread's blocks; not shared between threads. Texts made here keep their block alive, so
/// blocks outlive this object as long as any of their texts.
class TextBlocks {
public:
    /// Room for `size` bytes, written by the caller and then kept with `keep`. Valid until the
    /// next call. Never fails: memory that cannot be mapped comes from the heap.
    char* room(std::size_t size);
    /// The first `size` bytes of the last room as a text; the rest of that room is free again.
    SharedText keep(std::size_t size);

private:
    std::shared_ptr<char> block_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    char* room_ = nullptr;
};

}  // namespace tovra

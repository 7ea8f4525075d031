// literal_finder.hpp - finding a short piece of text in large texts, a block of bytes at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovra::core {

/// Finds a needle in texts, optionally ignoring the case of ASCII letters (and of nothing
/// else). Two of the needle's bytes, the rarest by a fixed estimate of how common bytes are in
/// prose and code, are compared at 32 or 16 positions at once; only where both agree is the
/// whole needle compared. glibc's memmem looks at one position at a time, and a needle's first
/// byte is often a common one.
class LiteralFinder {
public:
    LiteralFinder() = default;
    LiteralFinder(std::string needle, bool ascii_caseless);

    bool empty() const noexcept { return needle_.empty(); }
    /// The needle, its ASCII letters in lower case when case is ignored.
    std::string_view needle() const noexcept { return needle_; }
    bool caseless() const noexcept { return caseless_; }

    /// The first position at or after `from` where the needle starts; npos when none does.
    std::size_t find(std::string_view text, std::size_t from = 0) const noexcept;

private:
    bool matches_at(const char* p) const noexcept;
    std::size_t find_scalar(std::string_view text, std::size_t from) const noexcept;
    std::size_t find_sse2(std::string_view text, std::size_t from) const noexcept;
    std::size_t find_avx2(std::string_view text, std::size_t from) const noexcept;

    std::string needle_;
    bool caseless_ = false;
    // The two bytes compared first, and where they stand in the needle. A byte whose letter
    // case is ignored is lower case, and compared after setting bit 0x20 of the text's byte.
    std::size_t at1_ = 0, at2_ = 0;
    unsigned char byte1_ = 0, byte2_ = 0;
    unsigned char fold1_ = 0, fold2_ = 0;  // 0x20 where the byte's case is ignored, else 0
};

}  // namespace tovra::core

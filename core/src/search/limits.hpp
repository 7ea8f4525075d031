// limits.hpp - the sizes and caps of the folder operations, in one place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tovra::core::search_limits {

/// Worker threads when the number of online processors cannot be read.
inline constexpr unsigned kFallbackThreads = 4;

/// A walk thread that has spent this long on one folder's files deals the rest out to the
/// threads waiting for work.
inline constexpr std::chrono::microseconds kWalkShareAfter{200};

/// A file read buffer at least this large is mapped on its own and backed by huge pages.
inline constexpr std::size_t kHugeReadBuffer = 128 * 1024;

/// A NUL byte this early in a file's text marks it binary: none of its lines are reported.
inline constexpr std::size_t kBinaryProbeBytes = 64 * 1024;

/// Longest line text a search hit carries, in bytes; matches ending later get no range.
inline constexpr std::size_t kHitTextBytes = 240;

/// Folder tags skip note files larger than this (a file of exactly this size is read).
inline constexpr std::uint64_t kMaxTagFileBytes = 4 * 1024 * 1024;

/// Folders whose tags are remembered between calls.
inline constexpr std::size_t kTagCacheFolders = 8;

/// Regular-expression engine limits: nesting of parentheses, backtracking steps per match
/// call, and memory for backtracking per search thread (KiB for the interpreter, bytes of JIT
/// stack). A query that reaches one of them fails the search rather than running for minutes.
inline constexpr std::uint32_t kRegexNestLimit = 250;
inline constexpr std::uint32_t kRegexMatchLimit = 50'000'000;
inline constexpr std::uint32_t kRegexDepthLimit = 1'000'000;
inline constexpr std::uint32_t kRegexHeapLimitKiB = 8 * 1024;
inline constexpr std::size_t kRegexJitStackBytes = 8 * 1024 * 1024;

}  // namespace tovra::core::search_limits

// LinkLimits.hpp - the fixed numbers of the link-rewriting service.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tovra {

/// A batch of moves waits in steps of this long while the file actions' undo manager has a
/// group open or is undoing or redoing, so that every move of one action joins one batch.
inline constexpr std::chrono::milliseconds kLinkBatchRetry{20};

}  // namespace tovra

namespace tovra {

/// After a batch, each window's backlinks refresh this long after the last batch.
inline constexpr std::chrono::milliseconds kBacklinksRefreshDelay{2000};
/// Closed files read and asked of the page ahead of the one being written, so that the page
/// and the disk work at once instead of waiting for each other.
inline constexpr std::size_t kClosedAhead = 16;
/// Closed files whose new bytes are written and flushed to disk at once in a run of writes: each
/// flush waits for the disk, and flushes made together share its work.
inline constexpr std::size_t kParallelWrites = 8;
/// Closed files whose known edits are read, checked, made and encoded at once.
inline constexpr std::size_t kParallelReads = 4;

}  // namespace tovra

namespace tovra {

/// Hits the folder search gives for the backlinks of one note.
inline constexpr std::uint32_t kBacklinkHits = 20000;
/// Rows the backlinks panel shows.
inline constexpr std::size_t kBacklinkRows = 300;
/// Documents join a backlinks job while the bytes read for it are fewer than this.
inline constexpr std::uint64_t kBacklinkBatchBytes = 1048576;
/// A linking note larger than this is never read.
inline constexpr std::uint64_t kBacklinkFileBytes = 2097152;
/// An edited note tells the other windows this long after its first edit, once.
inline constexpr std::chrono::milliseconds kEditNoticeDelay{500};

/// The backlinks' bounds, which tests shrink to reach each edge with a small folder.
struct BacklinkLimits {
    std::uint32_t hits = kBacklinkHits;
    std::size_t rows = kBacklinkRows;
    std::uint64_t batchBytes = kBacklinkBatchBytes;
    std::uint64_t fileBytes = kBacklinkFileBytes;
};

}  // namespace tovra

// LinkLimits.hpp - the fixed numbers of the link-rewriting service.
#pragma once

#include <chrono>
#include <cstddef>

namespace tovra {

/// A batch of moves waits in steps of this long while the file actions' undo manager has a
/// group open or is undoing or redoing, so that every move of one action joins one batch.
inline constexpr std::chrono::milliseconds kLinkBatchRetry{20};

}  // namespace tovra

namespace tovra {

/// After a batch, each window's backlinks refresh this long after the last batch.
inline constexpr std::chrono::milliseconds kBacklinksRefreshDelay{2000};
/// A batch whose moved items have more names than this sends every closed candidate to the
/// page instead of looking for the names first.
inline constexpr std::size_t kLinkFilterNames = 256;

}  // namespace tovra

// LinkLimits.hpp - the fixed numbers of the link-rewriting service.
#pragma once

#include <chrono>

namespace tovra {

/// A batch of moves waits in steps of this long while the file actions' undo manager has a
/// group open or is undoing or redoing, so that every move of one action joins one batch.
inline constexpr std::chrono::milliseconds kLinkBatchRetry{20};

}  // namespace tovra

// AsyncCall.hpp - the polling of a core future from the caller's GLib main context.
#pragma once

#include <cstdint>
#include <functional>

#include "HandleMap.hpp"

namespace TovraCore::detail {

/// Resumes a waiting call with a poll result; runs on whatever thread the core calls from.
using Continuation = std::function<void(std::int8_t)>;

/// The calls waiting for a poll result, each under the handle passed to that poll.
HandleMap<Continuation>& continuationHandleMap();

/// The callback of every poll: resumes the continuation stored under `handle`, or prints a line
/// when there is none.
void futureContinuationCallback(std::uint64_t handle, std::int8_t pollResult);

}  // namespace TovraCore::detail

// OffMain.hpp - file work that may take long runs on a thread of its own while the main loop
// keeps turning.
#pragma once

#include <functional>

typedef struct _GMainContext GMainContext;

namespace tovra {

/// Runs `work` on a new thread and returns when it has ended, rethrowing what it threw. Until
/// then the calling (main) thread dispatches `context` in short slices, so timers, posted work
/// and input are handled meanwhile: callers must not assume that nothing else runs.
void offMain(GMainContext* context, const std::function<void()>& work);

}  // namespace tovra

// Guarded.hpp - work run where no exception may escape: a worker thread's loop or a GLib
// callback, where one would end the process.
#pragma once

#include <functional>

namespace tovra {

/// Runs `work`; an exception it throws is logged as a warning naming `where` and goes no
/// further.
void runGuarded(const std::function<void()>& work, const char* where) noexcept;

}  // namespace tovra

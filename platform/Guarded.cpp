// Guarded.cpp
#include "platform/Guarded.hpp"

#include <glib.h>

#include <exception>

namespace tovra {

// An empty `work` is logged as well, since calling it throws std::bad_function_call, which the
// first handler catches.
void runGuarded(const std::function<void()>& work, const char* where) noexcept {
    try {
        work();
    } catch (const std::exception& error) {
        g_warning("%s: work failed: %s", where, error.what());
    } catch (...) {
        g_warning("%s: work failed", where);
    }
}

}  // namespace tovra

// OffMain.cpp
#include "folders/OffMain.hpp"

#include <glib.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "folders/FolderLimits.hpp"

namespace tovra {

// Runs the work on a second thread while the calling thread alternates a short wait for its end
// with one non-blocking pass of the main context.
void offMain(GMainContext* context, const std::function<void()>& work) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // An exception leaving the thread's function would end the process.
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_one();
    });
    for (;;) {
        {
            std::unique_lock lock(mutex);
            if (ended.wait_for(lock, kOffMainSlice, [&] { return done; })) break;
        }
        // The lock is released here, so handlers do not delay the worker's finish.
        g_main_context_iteration(context, FALSE);
    }
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tovra

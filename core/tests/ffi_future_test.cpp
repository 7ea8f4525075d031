// The future protocol: polls, wake-ups, completion once, and freeing a running call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ffi/future.hpp"
#include "ffi/types.hpp"

using namespace tovra::core;
using namespace tovra::core::ffi;

namespace {

// Poll results as they arrive, from any thread.
struct Polls {
    // Guards the list, which the callback may extend from a worker's thread while the test waits
    // on it.
    std::mutex lock;
    std::condition_variable changed;
    // The number given with each poll and its result, in order of arrival: 0 means ready, 1 means
    // poll again.
    std::vector<std::pair<std::uint64_t, std::int8_t>> seen;

    // The protocol takes a plain function pointer, which can capture nothing, so the record is
    // found through the static instance and the data value is free to number the poll.
    static void callback(std::uint64_t data, std::int8_t result) {
        auto* self = instance();
        std::lock_guard guard(self->lock);
        self->seen.emplace_back(data, result);
        self->changed.notify_all();
    }
    static Polls* instance() {
        static Polls polls;
        return &polls;
    }
    // Counts from 1, so n must not be 0, and removes nothing. It waits without a time limit: a
    // result that never comes hangs the test.
    std::pair<std::uint64_t, std::int8_t> waitFor(std::size_t n) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return seen.size() >= n; });
        return seen[n - 1];
    }
    void clear() {
        std::lock_guard guard(lock);
        seen.clear();
    }
};

std::uint64_t newToken() {
    CoreCallStatus status{};
    return tovra_core_fn_constructor_canceltoken_new(&status);
}

// The method call spends a reference, so it gets a clone and the caller's token stays valid.
bool cancelled(std::uint64_t token) {
    CoreCallStatus status{};
    return tovra_core_fn_method_canceltoken_is_cancelled(tovra_core_fn_clone_canceltoken(token, &status), &status);
}

// A call whose work waits until `release` is set or its token is cancelled.
std::atomic<bool> release{false};
std::vector<std::string> waiting(Ref<TokenValue> token) {
    while (!release && !(*token)->is_cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Cancelling wins: a call that was both released and cancelled still ends with the error.
    if ((*token)->is_cancelled()) throw CoreError(CoreError::Cancelled{});
    return {"done"};
}

std::uint64_t startWaiting(std::uint64_t token) {
    // Takes over the reference in the handle. The name is what a failed lift would report.
    return async_call<types::SequenceString>(&waiting, Arg<types::CancelToken>("token", token));
}

}  // namespace

TEST(Future, PollsUntilReadyThenCompletesOnce) {
    auto& polls = *Polls::instance();
    polls.clear();
    // The flag is global and an earlier test may have left it set.
    release = false;
    const auto before = live_objects().load();
    const std::uint64_t token = newToken();
    CoreCallStatus status{};
    // The call gets a clone, so the test can still ask its own token afterwards.
    const std::uint64_t future = startWaiting(tovra_core_fn_clone_canceltoken(token, &status));
    // The work cannot have ended yet, so this poll is stored until the worker wakes it.
    ffi_tovra_core_future_poll_buffer(future, &Polls::callback, 1);
    release = true;
    EXPECT_EQ(polls.waitFor(1), (std::pair<std::uint64_t, std::int8_t>{1, 1}));  // woken by the worker
    ffi_tovra_core_future_poll_buffer(future, &Polls::callback, 3);
    EXPECT_EQ(polls.waitFor(2), (std::pair<std::uint64_t, std::int8_t>{3, 0}));  // ready, at once
    // Polling a ready future answers before the poll returns.
    ffi_tovra_core_future_poll_buffer(future, &Polls::callback, 5);
    // The size is read without waiting because the callback has already run, inside the poll.
    EXPECT_EQ(polls.seen.size(), 3u);

    CoreCallStatus first{};
    const CoreBuffer out = ffi_tovra_core_future_complete_buffer(future, &first);
    EXPECT_EQ(first.code, 0);
    // A list count of 1, then a text length of 4 and its bytes, both numbers big-endian.
    EXPECT_EQ(std::vector<std::uint8_t>(out.data, out.data + out.len),
              (std::vector<std::uint8_t>{0, 0, 0, 1, 0, 0, 0, 4, 'd', 'o', 'n', 'e'}));
    release_buffer(out);
    CoreCallStatus second{};
    const CoreBuffer none = ffi_tovra_core_future_complete_buffer(future, &second);
    // The result can be taken once. A second try gets code 3 and a null buffer.
    EXPECT_EQ(second.code, 3);
    EXPECT_EQ(none.data, nullptr);
    ffi_tovra_core_future_free_buffer(future);

    EXPECT_TRUE(cancelled(token));  // spent by the call
    tovra_core_fn_free_canceltoken(token, &status);
    // The worker lets go of its arguments as it ends.
    while (live_objects().load() != before) std::this_thread::yield();
}

TEST(Future, FreeingARunningCallStopsIt) {
    auto& polls = *Polls::instance();
    polls.clear();
    release = false;
    const auto before = live_objects().load();
    const std::uint64_t token = newToken();
    CoreCallStatus status{};
    const std::uint64_t future = startWaiting(tovra_core_fn_clone_canceltoken(token, &status));
    ffi_tovra_core_future_poll_buffer(future, &Polls::callback, 7);
    // The release flag stays false, so only the cancelling done by this free lets the worker's
    // loop end.
    ffi_tovra_core_future_free_buffer(future);
    EXPECT_EQ(polls.waitFor(1), (std::pair<std::uint64_t, std::int8_t>{7, 0}));  // the stored poll ends
    EXPECT_TRUE(cancelled(token));
    tovra_core_fn_free_canceltoken(token, &status);
    while (live_objects().load() != before) std::this_thread::yield();
}

TEST(Future, FailedLiftCompletesAtTheFirstPoll) {
    auto& polls = *Polls::instance();
    polls.clear();
    const auto before = live_objects().load();
    const std::uint64_t token = newToken();
    // 2 is no valid flag. The start has no status to report through, so the failure waits inside
    // the future. The token goes in without a clone, and the call must give its reference back.
    const std::uint64_t future = tovra_core_fn_func_list_files(make_buffer(std::string_view("/nowhere")), 2, token);
    ffi_tovra_core_future_poll_buffer(future, &Polls::callback, 9);
    // No wait is needed: the failed future answers within the poll.
    ASSERT_EQ(polls.seen.size(), 1u);
    EXPECT_EQ(polls.seen[0].second, 0);
    CoreCallStatus status{};
    ffi_tovra_core_future_complete_buffer(future, &status);
    ASSERT_EQ(status.code, 2);
    const std::string text(reinterpret_cast<char*>(status.errorBuf.data), status.errorBuf.len);
    release_buffer(status.errorBuf);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Failed to convert arg 'hidden':");
    ffi_tovra_core_future_free_buffer(future);
    EXPECT_EQ(live_objects().load(), before);  // the token's reference was given back
}

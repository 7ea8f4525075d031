// StreamReadTest.cpp - streams read into memory from real pipes whose writer may stay silent.
#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "platform/StreamRead.hpp"

using namespace tovra;

namespace {

/// Iterates the default main context until `done` holds or a generous deadline passes.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

/// A pipe whose read end is a stream; the write end stays open until closeWriter().
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() { closeWriter(); }
    GInputStream* reader() { return g_unix_input_stream_new(fds[0], TRUE); }
    void write(const std::string& bytes) { ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void closeWriter() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
};

struct Outcome {
    bool done = false;
    int calls = 0;
    std::optional<std::string> bytes;
    std::function<void(std::optional<std::string>)> sink() {
        return [this](std::optional<std::string> got) {
            ++calls;
            done = true;
            bytes = std::move(got);
        };
    }
};

}  // namespace

TEST(StreamRead, ReadsToTheEndWithinTheLimit) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t limit;
        std::optional<std::string> want;
    } cases[] = {
        {"empty", "", 10, ""},
        {"exactly the limit", "12345", 5, "12345"},
        {"one byte over", "123456", 5, std::nullopt},
        {"several pieces", std::string(200'000, 'x'), 200'000, std::string(200'000, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GInputStream* memory = g_memory_input_stream_new_from_data(g_memdup2(c.bytes.data(), c.bytes.size()), gssize(c.bytes.size()), g_free);
        Outcome outcome;
        readStream(memory, c.limit, nullptr, outcome.sink());
        ASSERT_TRUE(pumpUntil([&] { return outcome.done; }));
        EXPECT_EQ(outcome.bytes, c.want);
    }
}

// A writer that goes on and on, or never ends its stream, cannot hold the reader once the
// limit is passed; a silent one is let go by cancelling.
TEST(StreamRead, StopsAtTheLimitOrWhenCancelledWithoutTheWritersEnd) {
    Pipe endless;
    endless.write(std::string(4'000, 'x'));
    Outcome tooLong;
    readStream(endless.reader(), 1'000, nullptr, tooLong.sink());
    ASSERT_TRUE(pumpUntil([&] { return tooLong.done; })) << "the read waited for the writer to finish";
    EXPECT_EQ(tooLong.bytes, std::nullopt);

    Pipe silent;
    silent.write("half");
    GCancellable* cancel = g_cancellable_new();
    Outcome cancelled;
    readStream(silent.reader(), 1'000, cancel, cancelled.sink());
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(cancelled.done);
    g_cancellable_cancel(cancel);
    ASSERT_TRUE(pumpUntil([&] { return cancelled.done; }));
    EXPECT_EQ(cancelled.bytes, std::nullopt);
    EXPECT_EQ(cancelled.calls, 1);
    g_object_unref(cancel);

    Pipe finished;
    Outcome whole;
    readStream(finished.reader(), 1'000, nullptr, whole.sink());
    finished.write("all of it");
    finished.closeWriter();
    ASSERT_TRUE(pumpUntil([&] { return whole.done; }));
    EXPECT_EQ(whole.bytes, "all of it");
}

// ProcessRunnerTest.cpp - real programs through the runner: outputs, input, failures and the
// time limit over a process group.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "platform/ProcessRunner.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using tovra::test::alive;
using tovra::test::TempDir;

namespace {

ProcessResult sh(const std::string& script, ProcessRunner::Options options = {}) {
    if (options.failure.empty()) options.failure = "It did not run.";
    return ProcessRunner::run({"/bin/sh", "-c", script}, options);
}

/// Waits until `pid` has ended: a killed process closes its pipes a moment before the system
/// lists it as ended. The limit is only for a broken test.
bool ends(pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (alive(pid) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !alive(pid);
}

}  // namespace

TEST(ProcessRunner, ReturnsOutputAndTakesInput) {
    ProcessRunner::Options options;
    options.input = std::string("one\0two\n", 8);
    const auto result = ProcessRunner::run({"cat"}, options);
    ASSERT_TRUE(result.ok()) << result.error->description();
    EXPECT_EQ(result.output, std::string("one\0two\n", 8));

    // Without input the program reads the null device and sees its end at once.
    EXPECT_EQ(sh("wc -c").output, "0\n");

    TempDir dir;
    options = {};
    options.cwd = dir.path();
    EXPECT_EQ(sh("pwd -P", options).output, dir.path().string() + "\n");
}

TEST(ProcessRunner, DrainsLargeOutputsWithoutStallingAndKeepsTheTail) {
    ProcessRunner::Options options;
    options.keep = 1000;
    // Both pipes far past their buffers, interleaved.
    const auto result = sh("i=0; while [ $i -lt 40 ]; do head -c 100000 /dev/zero; head -c 100000 /dev/zero >&2;"
                           " i=$((i+1)); done; printf END; printf ERR >&2; exit 3",
                           options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.output.size(), 1000u);
    EXPECT_TRUE(result.output.ends_with("END"));
    EXPECT_TRUE(result.error->suggestion.ends_with("ERR"));
}

TEST(ProcessRunner, AProgramThatIgnoresItsInputStillSucceeds) {
    ProcessRunner::Options options;
    options.input = std::string(8 << 20, 'x');
    // The program leaves without reading: the write fails with EPIPE, never SIGPIPE.
    EXPECT_TRUE(ProcessRunner::run({"true"}, options).ok());
    const auto first = ProcessRunner::run({"head", "-c", "3"}, options);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.output, "xxx");
}

TEST(ProcessRunner, FailuresCarryStatusMessageAndTrimmedErrors) {
    ProcessRunner::Options options;
    options.failure = "The image was not uploaded.";
    auto result = sh("echo out; printf '\\n  bad things\\n\\n' >&2; exit 7", options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->domain, ProcessRunner::kDomain);
    EXPECT_EQ(result.error->code, 7);
    EXPECT_EQ(result.error->message, "The image was not uploaded.");
    EXPECT_EQ(result.error->suggestion, "bad things");

    // Ended by a signal: the signal's number.
    result = sh("kill -USR1 $$");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->code, SIGUSR1);

    // Not startable: the system's reason.
    for (const char* program : {"/nonexistent/program", "tovra-no-such-program"}) {
        result = ProcessRunner::run({program}, options);
        ASSERT_FALSE(result.ok()) << program;
        EXPECT_EQ(result.error->domain, AppError::kPosix);
        EXPECT_EQ(result.error->code, ENOENT);
    }
}

TEST(ProcessRunner, TheTimeLimitEndsTheWholeGroup) {
    TempDir dir;
    const auto pids = dir / "pids";
    ProcessRunner::Options options;
    options.timeout = std::chrono::seconds(3);
    // A grandchild that keeps the output open, then a wait the limit cuts short.
    const auto result = sh("sleep 300 & echo $! > '" + pids.string() + "'; echo $$ >> '" + pids.string() +
                               "'; echo started; wait",
                           options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->code, SIGTERM);
    EXPECT_EQ(result.output, "started\n");
    std::ifstream in(pids);
    pid_t grandchild = 0, child = 0;
    ASSERT_TRUE(in >> grandchild >> child) << "the shell never started";
    EXPECT_TRUE(ends(grandchild));
    EXPECT_TRUE(ends(child));

    // A program that ignores SIGTERM gets SIGKILL after the grace period.
    options.timeout = std::chrono::milliseconds(500);
    options.grace = std::chrono::milliseconds(200);
    const auto stubborn = sh("trap '' TERM; while :; do sleep 1; done", options);
    ASSERT_FALSE(stubborn.ok());
    EXPECT_EQ(stubborn.error->code, SIGKILL);
}

TEST(ProcessRunner, RunsWithAGivenEnvironmentStreamsItsOutputAndCanBeStopped) {
    ProcessRunner::Options options;
    options.environment = std::vector<std::string>{"ONLY=this"};
    std::string chunks;
    options.onOutput = [&](std::string_view chunk) { chunks += chunk; };
    auto result = ProcessRunner::run({"/usr/bin/env"}, options);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.output, "ONLY=this\n");
    EXPECT_EQ(chunks, result.output);
    result = sh("echo oops >&2; exit 4");
    EXPECT_EQ(result.status, 4);
    EXPECT_EQ(result.errors, "oops\n");

    // Stopped before the launch: nothing runs.
    TempDir dir;
    options = {};
    options.control = std::make_shared<ProcessControl>();
    options.control->stop();
    result = sh("touch '" + (dir / "ran").string() + "'", options);
    EXPECT_FALSE(result.started);
    EXPECT_FALSE(std::filesystem::exists(dir / "ran"));

    // Stopped while running, from another thread: the group gets SIGTERM, then SIGKILL.
    options.control = std::make_shared<ProcessControl>();
    options.grace = std::chrono::milliseconds(100);
    std::thread stopper([&] {
        while (!std::filesystem::exists(dir / "ready")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        options.control->stop();
    });
    result = sh("trap '' TERM; touch '" + (dir / "ready").string() + "'; while :; do sleep 1; done", options);
    stopper.join();
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, SIGKILL);
}

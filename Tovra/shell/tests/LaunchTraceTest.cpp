// LaunchTraceTest.cpp - the launch trace: header once, C-locale numbers, appended launches,
// no file without the variable, and web content processes started after us.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <sstream>

#include "shell/LaunchTrace.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TestEnv.hpp"

// Tests the launch trace in two ways: with Tracer objects built here from chosen paths and start
// times, and with a separate probe program, since the process-wide tracer reads its variable only
// once per process. runProbe() sets the probe's environment and passes the marks. The files
// written are read back, split by lines() and taken apart by parse(), which also checks their
// shape. The last test runs a real child process, which it has to kill and reap itself.
extern char** environ;

using namespace tovra;
using namespace tovra::test;
namespace LT = tovra::LaunchTrace;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct Line {
    double value;
    std::string label;
};

// True for "-?[0-9]+\.[0-9]": what "%.1f" prints for a finite number.
bool oneDecimal(std::string_view number) {
    // For "-0.3" the sign is dropped, the dot is then at 1 and the size is 3, that is dot + 2.
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    const auto dot = number.find('.');
    if (dot == std::string_view::npos || dot == 0 || number.size() != dot + 2) return false;
    for (std::size_t i = 0; i < number.size(); ++i)
        if (i != dot && (number[i] < '0' || number[i] > '9')) return false;
    return true;
}

// "<number with one decimal> <label>"; fails the test on any other shape.
Line parse(const std::string& line) {
    const auto space = line.find(' ');
    // The order matters: the later conditions use the position only once a space is known to
    // exist. The second one demands a label that is not empty.
    const bool ok = space != std::string::npos && space + 1 < line.size() && oneDecimal(line.substr(0, space));
    EXPECT_TRUE(ok) << line;
    // EXPECT_TRUE does not leave the function, and std::stod would throw on text without a number.
    if (!ok) return {0, ""};
    return {std::stod(line.substr(0, space)), line.substr(space + 1)};
}

// Runs the probe with `env` changes (nullopt unsets) and the marks as arguments; returns the
// decimal point of the probe's locale.
std::string runProbe(const std::vector<std::pair<std::string, std::optional<std::string>>>& env,
              const std::vector<std::string>& marks) {
    gchar** envp = g_get_environ();
    for (const auto& [name, value] : env)
        envp = value ? g_environ_setenv(envp, name.c_str(), value->c_str(), TRUE) : g_environ_unsetenv(envp, name.c_str());
    std::vector<gchar*> argv{const_cast<gchar*>(TOVRA_LAUNCH_TRACE_PROBE)};
    // The pointers borrow from marks, which outlives the synchronous run.
    for (const auto& mark : marks) argv.push_back(const_cast<gchar*>(mark.c_str()));
    argv.push_back(nullptr);
    gint status = 0;
    gchar* out = nullptr;
    GError* error = nullptr;
    const gboolean ok = g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                                     nullptr, &status, &error);
    g_strfreev(envp);
    EXPECT_TRUE(ok) << (error ? error->message : "");
    // The status means something only if the spawn worked, so ok is tested first.
    EXPECT_TRUE(ok && g_spawn_check_wait_status(status, nullptr));
    std::string decimalPoint = out ? out : "";
    g_free(out);
    if (error) g_error_free(error);
    return decimalPoint;
}

const std::vector<std::string> kStartupMarks = {
    std::string(LT::kMain),         std::string(LT::kWillFinishLaunching), std::string(LT::kMenus),
    std::string(LT::kSpareWebView), std::string(LT::kWindowBuiltAhead),    std::string(LT::kPageWaitedFor),
    std::string(LT::kDidFinishLaunching)};

}  // namespace

TEST(LaunchTrace, NumbersHaveOneDecimalLikePrintfInTheCLocale) {
    // snprintf follows the process locale, so the expected text has a point only under "C".
    std::setlocale(LC_NUMERIC, "C");
    // The list includes awkward cases: 0.25 is an exact tie and becomes "0.2", and -0.04 keeps its
    // sign as "-0.0".
    for (const double value : {0.0, 0.04, 0.05, 0.25, 12.34, 12.35, 999.95, -0.04, -3.26, 1734567890123.456}) {
        char want[64];
        std::snprintf(want, sizeof want, "%.1f x\n", value);
        EXPECT_EQ(LT::formatLine(value, "x"), want) << value;
    }
}

TEST(LaunchTrace, HeaderOnceThenMarksMeasuredFromTheStart) {
    TempDir dir;
    const double start = LT::nowEpochMs() / 1000 - 2;  // two seconds ago
    LT::Tracer tracer(dir / "trace.txt", start);
    EXPECT_FALSE(tracer.started());
    tracer.mark("first");
    tracer.mark("second");
    // 12.34 ms after the start must come out as "12.3"; at() adds no header of its own.
    tracer.at(start * 1000 + 12.34, "given");

    const auto got = lines(fileText(dir / "trace.txt"));
    // One header and three lines; a second header from the second mark would make five.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0] + "\n", LT::formatLine(start * 1000, "process start (epoch ms)"));
    const Line first = parse(got[1]), second = parse(got[2]);
    EXPECT_EQ(first.label, "first");
    EXPECT_EQ(second.label, "second");
    EXPECT_GE(first.value, 2000.0);
    EXPECT_LE(first.value, second.value);
    EXPECT_EQ(got[3], "12.3 given");
}

TEST(LaunchTrace, OffOrUnwritableWritesNothingAndFailsSilently) {
    TempDir dir;
    LT::Tracer off(std::nullopt, 1);
    off.mark("main");
    EXPECT_TRUE(off.started()) << "the first mark starts the trace even when it is off";
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // Opening fails for both: O_CREAT makes a file but not its parent folder, and an empty path
    // names nothing.
    for (const auto& path : {dir / "missing" / "trace.txt", std::filesystem::path("")}) {
        LT::Tracer tracer(path, 1);
        tracer.mark("main");
        tracer.webContentStarts();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(LaunchTrace, EachLaunchAppendsItsHeaderAndStartupMarksInOrder) {
    TempDir dir;
    const auto trace = dir / "trace.txt";
    // These two moments bracket both launches, so each header's start has to lie between them,
    // give or take the clock ticks.
    const double before = LT::nowEpochMs();
    runProbe({{"TOVRA_TRACE_LAUNCH", trace.string()}}, kStartupMarks);
    runProbe({{"TOVRA_TRACE_LAUNCH", trace.string()}}, kStartupMarks);
    const double after = LT::nowEpochMs();

    const auto got = lines(fileText(trace));
    // With seven marks each launch writes 8 lines, so there are 16 and the second launch begins at
    // index 8. Fewer would mean that it had overwritten the first.
    ASSERT_EQ(got.size(), 2 * (1 + kStartupMarks.size()));
    for (std::size_t launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch);
        const std::size_t base = launch * (1 + kStartupMarks.size());
        const Line header = parse(got[base]);
        EXPECT_EQ(header.label, "process start (epoch ms)");
        // The kernel keeps starts in clock ticks of 10 ms.
        EXPECT_GE(header.value, before - 20);
        EXPECT_LE(header.value, after + 20);
        double previous = 0;
        for (std::size_t i = 0; i < kStartupMarks.size(); ++i) {
            const Line mark = parse(got[base + 1 + i]);
            EXPECT_EQ(mark.label, kStartupMarks[i]);
            // The slack of 10 ms is one tick: the start is known no more finely, so even the first
            // mark may come out slightly below 0.
            EXPECT_GE(mark.value, previous - 10);
            previous = mark.value;
        }
    }
}

TEST(LaunchTrace, NoVariableNoFile) {
    TempDir dir;
    // Run inside the folder so that a stray relative write would show.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    // The variable is unset explicitly, as the test run's own environment may have it. The probe
    // inherits the current folder, which is restored before the check.
    runProbe({{"TOVRA_TRACE_LAUNCH", std::nullopt}}, kStartupMarks);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(LaunchTrace, DecimalPointStaysUnderACommaLocale) {
    TempDir dir;
    const auto locales = dir / "locales";
    std::filesystem::create_directories(locales);
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' 2>/dev/null";
    // A system without the locale's sources skips the test instead of failing it.
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
    const auto trace = dir / "trace.txt";
    // LOCPATH points the C library to the locale just built, and LC_ALL overrides the other locale
    // variables.
    const auto decimalPoint = runProbe(
        {{"TOVRA_TRACE_LAUNCH", trace.string()}, {"LOCPATH", locales.string()}, {"LC_ALL", "de_DE.UTF-8"}}, {"main"});
    // Under a locale with a point the checks below would pass without proving anything.
    ASSERT_EQ(decimalPoint, ",") << "the probe did not run under the comma locale";
    const auto got = lines(fileText(trace));
    ASSERT_EQ(got.size(), 2u);
    for (const auto& line : got) {
        parse(line);
        EXPECT_EQ(line.find(','), std::string::npos) << line;
    }
}

TEST(LaunchTrace, ListsWebContentProcessesStartedAfterThisOne) {
    TempDir dir;
    // The kernel keeps 15 characters of a name; this one has 14 and so is not cut.
    const auto fake = dir / "WebKitTestProc";  // the kernel names a process after the file run
    std::filesystem::create_symlink("/bin/sleep", fake);
    const std::string path = fake.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);
    // webContentStarts() selects by the kernel's name, so the child must carry its new one before
    // the trace is taken.
    ASSERT_TRUE(pumpUntil([&] {
        return fileText("/proc/" + std::to_string(child) + "/comm") == "WebKitTestProc\n";
    }));

    const double ourStart = LT::processStartSeconds(getpid()).value();
    const double childStart = LT::processStartSeconds(child).value();
    LT::Tracer before(dir / "before.txt", ourStart);
    before.webContentStarts();
    // A start an hour after the child's makes the child too old to be listed.
    LT::Tracer later(dir / "later.txt", childStart + 3600);
    later.webContentStarts();
    // Both traces are written by now. Without the kill the child would sleep on for up to 30
    // seconds, and without the wait it would stay a zombie.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    bool listed = false;
    // Other WebKit processes on the machine may be listed as well, so the loop looks for the child
    // instead of expecting a single line.
    for (const auto& line : lines(fileText(dir / "before.txt"))) {
        const Line l = parse(line);
        EXPECT_EQ(l.label.rfind("process started: ", 0), 0u) << line;
        EXPECT_GE(l.value, 0.0);
        if (l.label == "process started: WebKitTestProc") {
            listed = true;
            // Each reading computes the boot time afresh from the clocks, so the two differences
            // agree only closely, not exactly.
            EXPECT_NEAR(l.value, (childStart - ourStart) * 1000, 1.0);
        }
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(fileText(dir / "later.txt").find("WebKitTestProc"), std::string::npos);
}

// LaunchTrace.cpp - procfs for process starts, to_chars for locale-free numbers.
#include "shell/LaunchTrace.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/FolderWalk.hpp"
#include "platform/ReadFile.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"

namespace tovra::LaunchTrace {

namespace {

// Appends timing lines to a trace file, each measured in milliseconds from the process start.
// Process starts come from procfs as ticks since boot and are added to a boot time computed from
// two clocks, while marks take the wall clock, so both are epoch values by the time start_ is
// subtracted. Lines go through append(), which opens the file anew, and its callers hold mutex_
// around it. mark() puts the header in front of its first line; at() and webContentStarts() write
// without one.
struct ProcessRecord {
    std::string name;  // the kernel's short name, repaired to valid UTF-8
    double startSeconds;
};

// Seconds since 1970 at which the system booted, from two clocks read back to back.
double bootEpochSeconds() {
    timespec real{}, boot{};
    clock_gettime(CLOCK_REALTIME, &real);
    clock_gettime(CLOCK_BOOTTIME, &boot);
    return (real.tv_sec - boot.tv_sec) + (real.tv_nsec - boot.tv_nsec) / 1e9;
}

// /proc/<pid>/stat: "pid (name) state ..."; the name may hold spaces and parentheses, so the
// fields after it are counted from the last ')'. Field 22 is the start in clock ticks since boot.
std::optional<ProcessRecord> readProcess(pid_t pid, double bootEpoch) {
    const auto read = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!read) return std::nullopt;
    const std::string& stat = *read;
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;

    // The first field read here is the state, field 3, hence the loop's start at 3. In "7 (a) b) S
    // 1" the last ')' ends the name "a) b", and index 3 reads "S".
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 22) {
            const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), ticks);
            if (ec != std::errc()) return std::nullopt;
            break;
        }
    }
    const long hz = sysconf(_SC_CLK_TCK);
    if (hz <= 0) return std::nullopt;

    const std::string raw = stat.substr(open + 1, close - open - 1);
    std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size())),
                                                   &g_free);
    // At 100 ticks a second, 250 ticks put the start 2.5 seconds after boot.
    return ProcessRecord{valid.get(), bootEpoch + static_cast<double>(ticks) / static_cast<double>(hz)};
}

std::string formatNumber(double value) {
    char buffer[64];
    // to_chars ignores the locale: 12.34 gives "12.3" even where the decimal sign is a comma.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

}  // namespace

Tracer::Tracer(std::optional<std::filesystem::path> path, double startSeconds)
    : path_(std::move(path)), start_(startSeconds) {}

bool Tracer::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

void Tracer::append(std::string_view line) {
    if (!path_) return;
    // O_APPEND also covers the missing file: it is created with the line as its content.
    const UniqueFd fd(::open(path_->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    // A file that cannot be opened drops the line without a report, so tracing does not disturb
    // the start-up it measures.
    if (fd) writeAll(fd.get(), line);
}

void Tracer::at(double epochMs, std::string_view label) {
    if (!path_) return;
    std::lock_guard lock(mutex_);
    // start_ is in seconds, epochMs in milliseconds: a start of 100 and a moment of 102500 give
    // "2500.0".
    append(formatLine(epochMs - start_ * 1000, label));
}

void Tracer::mark(std::string_view label) {
    {
        // This block must end before at() is called, because at() locks the same non-recursive
        // mutex. The flag is set under the lock, so two threads cannot both write the header.
        std::lock_guard lock(mutex_);
        if (!started_) {
            started_ = true;
            append(formatNumber(start_ * 1000) + " process start (epoch ms)\n");
        }
    }
    at(nowEpochMs(), label);
}

void Tracer::webContentStarts() {
    if (!path_) return;
    FolderStream proc(UniqueFd(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!proc) return;
    std::vector<pid_t> pids;
    while (const dirent* entry = proc.next()) {
        if (pids.size() >= kMaxProcessIds) break;
        pid_t pid = 0;
        const std::string_view name(entry->d_name);
        const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Only names that are numbers to their last character count: "42" passes, "42x" fails on
        // end and "self" on ec.
        if (ec == std::errc() && end == name.data() + name.size() && pid >= 1) pids.push_back(pid);
    }
    const double boot = bootEpochSeconds();
    for (const pid_t pid : pids) {
        const auto record = readProcess(pid, boot);
        // A process may have ended since the folder was listed; it is skipped.
        if (!record) continue;
        if (record->name.find("WebContent") == std::string::npos && record->name.find("WebKit") == std::string::npos)
            continue;
        if (record->startSeconds < start_) continue;
        std::lock_guard lock(mutex_);
        append(formatLine(record->startSeconds * 1000 - start_ * 1000, "process started: " + record->name));
    }
}

Tracer& process() {
    static Tracer tracer(
        [] {
            const char* value = std::getenv("TOVRA_TRACE_LAUNCH");
            return value ? std::optional<std::filesystem::path>(value) : std::nullopt;
        }(),
        processStartSeconds(getpid()).value_or(0));
    return tracer;
}

double nowEpochMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

std::optional<double> processStartSeconds(pid_t pid) {
    const auto record = readProcess(pid, bootEpochSeconds());
    if (!record) return std::nullopt;
    return record->startSeconds;
}

std::string formatLine(double value, std::string_view label) {
    std::string line = formatNumber(value);
    line += ' ';
    line += label;
    line += '\n';
    return line;
}

}  // namespace tovra::LaunchTrace

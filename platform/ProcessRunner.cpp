// ProcessRunner.cpp - posix_spawn and one poll loop: both outputs are drained together, so that
// neither pipe can fill and stall the program, and the time limit is watched in the same loop.
#include "platform/ProcessRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/PathNames.hpp"
#include "platform/UniqueFd.hpp"

extern char** environ;

namespace tovra {

struct ProcessControlAccess {
    static std::unique_lock<std::mutex> lock(ProcessControl& control) { return std::unique_lock(control.mutex_); }
    static bool stopped(const ProcessControl& control) { return control.stopped_; }
    static void setPid(ProcessControl& control, int pid) { control.pid_ = pid; }
    static int wakeFd(const ProcessControl& control) { return control.wakeRead_.get(); }
};

ProcessControl::ProcessControl() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_.reset(fds[0]);
        wakeWrite_.reset(fds[1]);
    }
}

void ProcessControl::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    // The pid is cleared before the program is reaped, so it can never name someone else.
    if (pid_ > 0) ::kill(-pid_, SIGTERM);
    if (wakeWrite_) {
        const char byte = 1;
        [[maybe_unused]] const auto ignored = ::write(wakeWrite_.get(), &byte, 1);
    }
}

bool ProcessControl::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

}  // namespace tovra

namespace tovra::ProcessRunner {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

bool makePipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    return true;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

/// Appends `bytes` to `out`, keeping at most the last `keep` bytes (trimmed in batches).
void keepTail(std::string& out, const char* bytes, std::size_t size, std::size_t keep) {
    out.append(bytes, size);
    if (out.size() > keep * 2 + 65536) out.erase(0, out.size() - keep);
}

std::string trimmed(std::string text) {
    constexpr const char* kSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

/// A descriptor that becomes readable when the process ends; -1 where the kernel has none,
/// and the loop then looks again every few milliseconds.
int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

ProcessResult run(const std::vector<std::string>& arguments, const Options& options) {
    // A program that closes its input early must not end this process.
    static std::once_flag ignorePipe;
    std::call_once(ignorePipe, [] { ::signal(SIGPIPE, SIG_IGN); });

    const auto launchError = [&](int error) {
        ProcessResult result;
        result.error = AppError::fromErrno(error, options.failure, arguments.empty() ? "" : arguments[0]);
        return result;
    };
    if (arguments.empty() || arguments[0].empty()) return launchError(ENOENT);

    Pipe in, out, err;
    if ((options.input && !makePipe(in)) || !makePipe(out) || !makePipe(err)) return launchError(errno);

    SpawnSetup setup;
    if (options.input)
        ::posix_spawn_file_actions_adddup2(&setup.actions, in.read.get(), STDIN_FILENO);
    else
        ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), STDERR_FILENO);
    if (options.cwd) ::posix_spawn_file_actions_addchdir_np(&setup.actions, options.cwd->c_str());
    // Its own process group, so that the time limit reaches the program's children too; the
    // signals we ignore or block are the program's to decide again.
    sigset_t defaults, none;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::sigemptyset(&none);
    ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (options.environment) {
        for (const auto& entry : *options.environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }
    char** const env = options.environment ? envp.data() : environ;
    pid_t pid = 0;
    const bool onPath = arguments[0].find('/') == std::string::npos;
    int spawned = 0;
    {
        // Launched under the control's lock: a stop either comes first and prevents it, or
        // comes after and finds the pid.
        std::unique_lock<std::mutex> lock;
        if (options.control) {
            lock = ProcessControlAccess::lock(*options.control);
            if (ProcessControlAccess::stopped(*options.control)) return launchError(ECANCELED);
        }
        spawned = onPath ? ::posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), env)
                         : ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), env);
        if (spawned == 0 && options.control) ProcessControlAccess::setPid(*options.control, pid);
    }
    if (spawned != 0) return launchError(spawned);
    const auto started = Clock::now();
    in.read.reset();
    out.write.reset();
    err.write.reset();

    UniqueFd exitFd(openPidFd(pid));
    setNonBlocking(out.read.get());
    setNonBlocking(err.read.get());
    std::string input = options.input.value_or(std::string());
    std::size_t written = 0;
    if (options.input) {
        setNonBlocking(in.write.get());
        if (input.empty()) in.write.reset();
    }

    std::string output, errors;
    bool exited = false;
    siginfo_t ended{};
    enum class Stop { none, terminated, killed } stop = Stop::none;
    bool timedOut = false;
    const int wakeFd = options.control ? ProcessControlAccess::wakeFd(*options.control) : -1;
    Clock::time_point killAt{};
    char buffer[65536];

    for (;;) {
        if (!exited) {
            // WNOWAIT leaves the program a zombie: its process group id stays ours to signal.
            siginfo_t info{};
            if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
                exited = true;
                ended = info;
                exitFd.reset();
            }
        }
        const bool drained = !out.read && !err.read;
        if (exited && drained) break;
        // Killed, ended, and the pipes still held by something that left the group: stop here.
        if (stop == Stop::killed && exited) break;

        const auto now = Clock::now();
        int wait = -1;
        if (!exited && !exitFd) wait = 20;
        if (stop == Stop::none && options.control && options.control->stopped()) {
            // The control sent SIGTERM; SIGKILL follows after the grace, as at the time limit.
            ::kill(-pid, SIGTERM);
            stop = Stop::terminated;
            killAt = now + options.grace;
        }
        if (options.timeout && stop == Stop::none) {
            const auto due = started + *options.timeout;
            if (now >= due) {
                timedOut = !exited;
                ::kill(-pid, SIGTERM);
                stop = Stop::terminated;
                killAt = now + options.grace;
            } else {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
                wait = wait < 0 ? int(left) : std::min(wait, int(left));
            }
        }
        if (stop == Stop::terminated) {
            if (now >= killAt) {
                ::kill(-pid, SIGKILL);
                stop = Stop::killed;
                continue;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(killAt - now).count();
            wait = wait < 0 ? int(left) : std::min(wait, int(left));
        }

        pollfd fds[5];
        int count = 0;
        const auto watch = [&](UniqueFd& fd, short events) {
            if (fd) fds[count++] = pollfd{fd.get(), events, 0};
        };
        watch(out.read, POLLIN);
        watch(err.read, POLLIN);
        watch(in.write, POLLOUT);
        if (!exited) watch(exitFd, POLLIN);
        if (wakeFd >= 0 && stop == Stop::none) fds[count++] = pollfd{wakeFd, POLLIN, 0};
        if (::poll(fds, nfds_t(count), wait) < 0 && errno != EINTR) break;

        const auto drain = [&](UniqueFd& fd, std::string& into) {
            if (!fd) return;
            for (;;) {
                const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
                if (got > 0) {
                    keepTail(into, buffer, std::size_t(got), options.keep);
                    if (&into == &output && options.onOutput) options.onOutput(std::string_view(buffer, std::size_t(got)));
                } else if (got < 0 && errno == EINTR) {
                    continue;
                } else {
                    if (got == 0 || errno != EAGAIN) fd.reset();
                    return;
                }
            }
        };
        drain(out.read, output);
        drain(err.read, errors);
        if (in.write) {
            while (written < input.size()) {
                const ssize_t put = ::write(in.write.get(), input.data() + written, input.size() - written);
                if (put > 0) {
                    written += std::size_t(put);
                } else if (put < 0 && errno == EINTR) {
                    continue;
                } else {
                    // EAGAIN: later; EPIPE: the program stopped reading, which is its right.
                    if (put < 0 && errno != EAGAIN) written = input.size();
                    break;
                }
            }
            if (written >= input.size()) in.write.reset();
        }
    }

    if (options.control) {
        const auto lock = ProcessControlAccess::lock(*options.control);
        ProcessControlAccess::setPid(*options.control, 0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (!exited) {
        // Only when polling failed; the status comes from waitpid then.
        ended.si_code = WIFEXITED(status) ? CLD_EXITED : CLD_KILLED;
        ended.si_status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    }
    if (output.size() > options.keep) output.erase(0, output.size() - options.keep);
    if (errors.size() > options.keep) errors.erase(0, errors.size() - options.keep);

    // Like the platform we follow: a program ended by a signal reports the signal's number.
    ProcessResult result;
    result.started = true;
    result.timedOut = timedOut;
    result.status = ended.si_status;
    int code = ended.si_status;
    // A run stopped at its time limit fails even when the program chose to exit cleanly.
    if (stop != Stop::none && code == 0) code = SIGTERM;
    if (code != 0) result.error = AppError{kDomain, code, options.failure, trimmed(validUtf8(errors)), {}};
    result.output = std::move(output);
    result.errors = std::move(errors);
    return result;
}

}  // namespace tovra::ProcessRunner

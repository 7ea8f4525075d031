// ChildProcess.hpp - running part of a test in a child process: as an unprivileged user, or with
// changes (mounts, ids) that must not reach the test process.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>

namespace tovra::test {

/// False once `pid` has ended (a zombie nobody reaps counts as ended).
inline bool alive(pid_t pid) {
    if (::kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}


/// Runs `body` in a child process and returns its exit status (0 for success; 99 when the
/// child did not exit normally).
inline int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

/// Runs `body` in a child process as the user "nobody" and returns its exit status (0 for
/// success); as an ordinary user it runs in this process. Root passes every permission check,
/// so permission behaviour is only shown as an unprivileged user.
inline int asUnprivileged(const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    return inChild([&] {
        const gid_t nobody = 65534;
        if (::setgroups(1, &nobody) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 90;
        return body();
    });
}

}  // namespace tovra::test

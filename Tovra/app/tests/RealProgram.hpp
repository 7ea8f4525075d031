// RealProgram.hpp - the real tovra program run by a test: a private home, settings and data
// folders, its diagnostics and launch trace in files, and its end seen from outside.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

extern char** environ;

namespace tovra::test {

/// The standard output of `command` run by the shell.
inline std::string shellOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

/// The lines of `text` that hold something.
inline std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

/// Waits for `condition`; the limit only bounds a broken test, nothing measures it.
inline bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

/// Marks the welcome window's question as asked, so that a fresh home's first launch opens no
/// welcome window over the document; a test that writes the key itself keeps its value.
inline void markWelcomeOffered(const std::filesystem::path& settings) {
    nlohmann::json values = nlohmann::json::object();
    if (const auto text = fileText(settings); !text.empty()) values = nlohmann::json::parse(text, nullptr, false);
    if (!values.is_object() || values.contains("aiOffered")) return;
    values["aiOffered"] = true;
    std::filesystem::create_directories(settings.parent_path());
    writeFile(settings, values.dump());
}

/// One run of the program with a private home, settings and data folders, its diagnostics in
/// a file and its launch trace in another.
class Program {
public:
    Program(const TempDir& home, std::vector<std::string> arguments, bool sessionBus, const std::string& name = "app",
            std::string program = TOVRA_PROGRAM)
        : log_(home.path() / (name + ".log")), trace_(home.path() / (name + ".trace")) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string value = *entry;
            const auto key = value.substr(0, value.find('='));
            if (key == "HOME" || key.rfind("XDG_", 0) == 0 || key == "G_MESSAGES_DEBUG" || key == "TOVRA_TRACE_LAUNCH" ||
                key == "WAYLAND_DISPLAY" || key == "GSK_RENDERER" || (key == "DBUS_SESSION_BUS_ADDRESS" && !sessionBus))
                continue;
            environment.push_back(value);
        }
        const auto at = [&](const char* sub) { return (home.path() / sub).string(); };
        markWelcomeOffered(home.path() / "config" / "tovra" / "settings.json");
        environment.push_back("HOME=" + home.path().string());
        environment.push_back("XDG_CONFIG_HOME=" + at("config"));
        environment.push_back("XDG_DATA_HOME=" + at("data"));
        environment.push_back("XDG_CACHE_HOME=" + at("cache"));
        environment.push_back("XDG_STATE_HOME=" + at("state"));
        environment.push_back("G_MESSAGES_DEBUG=tovra");
        environment.push_back("GSETTINGS_BACKEND=memory");
        environment.push_back("NO_AT_BRIDGE=1");
        environment.push_back("GTK_A11Y=none");
        // Drawn in software: a virtual X server has no graphics card, and emulated GL is slow.
        environment.push_back("GSK_RENDERER=cairo");
        environment.push_back("TOVRA_TRACE_LAUNCH=" + trace_.string());
        // No bus at all, rather than one found some other way.
        if (!sessionBus) environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + at("no-bus"));

        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv, envp;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // GLib writes debug messages to standard output and warnings to standard error.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            ADD_FAILURE() << "cannot start " << program << ": " << error;
            pid_ = 0;
        }
    }
    ~Program() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }
    std::string log() const { return fileText(log_); }
    std::string trace() const { return fileText(trace_); }
    bool logs(const std::string& line) const { return log().find(line) != std::string::npos; }
    /// How many times `text` is in the log so far.
    std::size_t count(const std::string& text) const {
        const auto all = log();
        std::size_t found = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++found;
        return found;
    }
    bool waitForLog(const std::string& line) const {
        return waitFor([&] { return logs(line) || exited(); }) && logs(line);
    }
    void signal(int number) const { ::kill(pid_, number); }
    /// The exit status once the program ended by itself, or nothing when a signal ended it.
    std::optional<int> wait() {
        if (!ended()) return std::nullopt;
        return WIFEXITED(*status_) ? std::optional(WEXITSTATUS(*status_)) : std::nullopt;
    }
    /// The signal that ended the program, or 0.
    int endingSignal() { return ended() && WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0; }

private:
    bool ended() {
        if (!status_) {
            int status = 0;
            if (!waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) return false;
            status_ = status;
        }
        return true;
    }
    // Looks without reaping, so that wait() still gets the status.
    bool exited() const {
        if (status_) return true;
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    }

    std::filesystem::path log_;
    std::filesystem::path trace_;
    pid_t pid_ = 0;
    std::optional<int> status_;
};

}  // namespace tovra::test

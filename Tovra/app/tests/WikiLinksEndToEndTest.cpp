// WikiLinksEndToEndTest.cpp - the real tovra program on a private X server, driven with xdotool as
// a user would: a Ctrl+click on a wiki link with a fragment shows the other note at its heading,
// and one on a link to a missing note offers it, and Return makes and opens it.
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using tovra::test::TempDir;
using tovra::test::fileText;

/// Waits for `condition`; the limit only bounds a broken test, nothing measures it.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit = 120s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

/// The standard output of `command` run by the shell.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

/// The program with a private home and settings, its diagnostics in a file.
class Program {
public:
    Program(const TempDir& home, const std::vector<std::string>& files) : log_(home.path() / "app.log") {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string value = *entry;
            const auto key = value.substr(0, value.find('='));
            if (key == "HOME" || key.rfind("XDG_", 0) == 0 || key == "G_MESSAGES_DEBUG" || key == "WAYLAND_DISPLAY" ||
                key == "GSK_RENDERER" || key == "DBUS_SESSION_BUS_ADDRESS")
                continue;
            environment.push_back(value);
        }
        const auto at = [&](const char* sub) { return (home.path() / sub).string(); };
        for (const auto& [key, sub] : {std::pair{"HOME=", ""}, {"XDG_CONFIG_HOME=", "config"}, {"XDG_DATA_HOME=", "data"},
                                       {"XDG_CACHE_HOME=", "cache"}, {"XDG_STATE_HOME=", "state"}})
            environment.push_back(key + (*sub ? at(sub) : home.path().string()));
        for (const char* setting : {"G_MESSAGES_DEBUG=tovra", "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "GTK_A11Y=none",
                                    "GSK_RENDERER=cairo"})
            environment.emplace_back(setting);
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + at("no-bus"));

        std::vector<std::string> arguments{TOVRA_PROGRAM};
        arguments.insert(arguments.end(), files.begin(), files.end());
        std::vector<char*> argv, envp;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        if (posix_spawn(&pid_, TOVRA_PROGRAM, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }
    std::string log() const { return fileText(log_); }
    bool waitForLog(const std::string& line) const {
        return waitFor([&] { return log().find(line) != std::string::npos; });
    }
    /// Ends the program with SIGTERM; its exit status.
    int terminate() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path log_;
    pid_t pid_ = 0;
    bool ended_ = false;
};

TEST(WikiLinksEndToEnd, ACtrlClickShowsTheNoteAtItsHeadingOrOffersAMissingOne) {
    const std::string xdotool = TOVRA_XDOTOOL;
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    TempDir home;
    // Links side by side, so that a click anywhere on their lines hits one: those to B above,
    // those to the missing C below.
    std::string a;
    for (int i = 0; i < 40; ++i) a += "[[B#Part]]";
    a += "\n\n";
    for (int i = 0; i < 80; ++i) a += "[[C]]";
    a += "\n";
    const auto noteA = home.write("Notes/A.md", a);
    std::string b = "# B\n\n";
    for (int i = 0; i < 120; ++i) b += "filler line\n\n";
    home.write("Notes/B.md", b + "## Part\n\nthe part\n");

    Program app(home, {noteA.string()});
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.waitForLog("window revealed: A.md")) << app.log();
    const auto windows = lines(run(xdotool + " search --name '^A.md$'"));
    ASSERT_EQ(windows.size(), 1u) << app.log();
    const auto& window = windows.front();

    // In window coordinates: the text column begins right of the sidebar, under the toolbar.
    run(xdotool + " mousemove --sync --window " + window + " 500 180 keydown ctrl click 1 keyup ctrl");
    ASSERT_TRUE(app.waitForLog("window shown: B.md")) << app.log();
    EXPECT_TRUE(app.waitForLog("link fragment revealed: Part")) << app.log();

    // Back to A: B came as a tab of A's window, whose tab bar now shows, A's tab first.
    int top = 180;
    if (run(xdotool + " getwindowname " + window) != "A.md\n") {
        run(xdotool + " mousemove --sync --window " + window + " 200 92 click 1");
        ASSERT_TRUE(waitFor([&] { return run(xdotool + " getwindowname " + window) == "A.md\n"; })) << app.log();
        top += 36;
    }
    const auto focused = run(xdotool + " getwindowfocus");
    run(xdotool + " mousemove --sync --window " + window + " 400 " + std::to_string(top + 150) +
        " keydown ctrl click 1 keyup ctrl");
    ASSERT_TRUE(app.waitForLog("missing note offered: C.md")) << app.log();
    // The sheet takes the keyboard once it shows; Return chooses its default button, Create.
    ASSERT_TRUE(waitFor([&] { return run(xdotool + " getwindowfocus") != focused; }));
    run(xdotool + " key Return");
    ASSERT_TRUE(app.waitForLog("window shown: C.md")) << app.log();
    const auto noteC = home.path() / "Notes/C.md";
    EXPECT_TRUE(fs::is_regular_file(noteC));
    EXPECT_EQ(fs::file_size(noteC), 0u);

    EXPECT_EQ(app.terminate(), 0) << app.log();
    EXPECT_EQ(app.log().find("CRITICAL"), std::string::npos) << app.log();
}

}  // namespace

// Finding the assistants, reading the login-shell environment, claude settings and the offer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ai/ai_env.hpp"
#include "testing/TempDir.hpp"

using namespace tovra::core;
namespace fs = std::filesystem;

// Checks helpers that find command-line assistants, rank node versions, parse shell output and
// claude settings, and choose which assistant to offer. The folder tests build their layout inside
// a TempDir, so the expected lists do not depend on the home folder of the machine. The shell
// format is covered twice: first with hand-written output, then by running the generated script in
// the login shells present and handing what they print to the same parser.
extern char** environ;

namespace {

using tovra::test::TempDir;

// Keeps the order of the folders. An empty folder becomes "/" plus the name, which is how a PATH
// entry of "/" is expected below.
std::vector<std::string> with_name(const std::vector<std::string>& folders, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& f : folders) out.push_back(f + "/" + name);
    return out;
}

// Runs `argv` with `env` and returns its standard output; the exit status must be 0.
std::string run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int fds[2];
    // With O_CLOEXEC neither pipe end survives into the program started. It keeps only the copy
    // that adddup2 puts on its standard output, since a duplicate does not carry the flag.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // A shell that tries to read input gets end of file at once instead of waiting on the terminal
    // of the test.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args, envp;
    // The arrays only point into argv and env, so both must stay unchanged until posix_spawn
    // returns. Each array ends with a null pointer, as the call requires.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so argv[0] must be a path. envp is the child's whole
    // environment; nothing is inherited from the test process.
    const int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end before reading. While it stays open the pipe still has
    // a writer, and the read loop would never see end of file.
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buffer[4096];
        // Output is drained before waitpid, because a child that fills the pipe blocks until
        // someone reads and would never exit.
        for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argv[0] << " failed";
    }
    close(fds[0]);
    EXPECT_EQ(rc, 0) << "could not start " << argv[0];
    return out;
}

}  // namespace

TEST(AiEnv, CliPlacesOrderAndDuplicates) {
    TempDir home;
    const std::string h = home.path();
    const std::string nvm = h + "/.nvm/versions/node";
    for (const char* version : {"v18.20.4", "v20.11.1", "v20.9.0", "v9.0.0", "v20", "default"})
        fs::create_directories(nvm + "/" + version + "/bin");

    // Holds an empty entry, a relative one, trailing slashes, and two folders that are also among
    // the built-in places.
    const std::string path = "/usr/bin:/bin::relative/bin:" + h + "/.local/bin/:/opt/tools/bin//:/usr/local/bin";
    // PATH entries come first in their own order, without the empty and relative ones. Home
    // folders follow, then node versions compared as numbers: 20.11.1 precedes 20.9.0, and "v20"
    // counts as 20.0.0. The two folders already taken from PATH are not listed again.
    const std::vector<std::string> folders = {
        "/usr/bin",           "/bin",
        h + "/.local/bin",    "/opt/tools/bin",
        "/usr/local/bin",     h + "/.claude/local",
        h + "/.npm-global/bin", h + "/.bun/bin",
        h + "/.volta/bin",    nvm + "/v20.11.1/bin",
        nvm + "/v20.9.0/bin", nvm + "/v20/bin",
        nvm + "/v18.20.4/bin", nvm + "/v9.0.0/bin",
        nvm + "/default/bin",
    };
    EXPECT_EQ(ai_cli_places(AiTool::claude, h + "//", path), with_name(folders, "claude"));
    EXPECT_EQ(ai_cli_places(AiTool::codex, h, path), with_name(folders, "codex"));

    // No nvm folder: the list ends with the system folders. A "/" entry becomes the empty folder.
    TempDir bare;
    const std::string b = bare.path();
    EXPECT_EQ(ai_cli_places(AiTool::codex, b, "/"),
              with_name({"", b + "/.local/bin", b + "/.claude/local", b + "/.npm-global/bin", b + "/.bun/bin",
                         b + "/.volta/bin", "/usr/local/bin", "/usr/bin"},
                        "codex"));
}

TEST(AiEnv, NodeVersionsNewestFirst) {
    TempDir dir;
    // "v1.2" and "1.2.0" are the same version, so the expected list also fixes the order of
    // equals. Leading "v" and "+" signs do not hide the number: "vv1.9.9" lands between 1.10 and
    // 1.2.0.
    for (const char* name : {"v1.2", "1.10", "vv1.9.9", "+3", "v2.x", "v4294967296", "v4294967295", "1.2.0"})
        fs::create_directories(dir / name);
    dir.write("v7.0.0", "a file counts too");
    const std::vector<std::string> got = node_versions(dir.path());
    // "v2.x" reads as 2.0; "v4294967296" does not fit in 32 bits and reads as 0.
    const std::vector<std::string> want = {"v4294967295", "v7.0.0", "+3", "v2.x", "1.10", "vv1.9.9", "1.2.0", "v1.2",
                                           "v4294967296"};
    EXPECT_EQ(got, want);
    EXPECT_EQ(node_versions(dir / "missing"), std::vector<std::string>{});
}

TEST(AiEnv, ShellEnvReading) {
    using namespace std::string_literals;
    using Vars = std::vector<AiVar>;
    const std::string m = "__TOVRA_ENV__";
    struct Case {
        const char* name;
        std::string output;
        Vars want;
    };
    // The s suffix keeps the embedded zero bytes; a plain literal would stop at the first one.
    // Pairs split at their first "=", so EQ gets "a=b=c". An empty value is kept, while an empty
    // name or an entry without "=" is dropped.
    const Case cases[] = {
        {"greeting, then pairs",
         "Welcome!\n" + m + "HOME=/home/u\0PATH=/usr/bin:/bin\0EMPTY=\0=skipped\0no equals\0EQ=a=b=c\0"s,
         {{"HOME", "/home/u"}, {"PATH", "/usr/bin:/bin"}, {"EMPTY", ""}, {"EQ", "a=b=c"}}},
        {"the last marker counts", "motd " + m + " says hi\n" + m + "A=1\0"s, {{"A", "1"}}},
        {"line feeds: allowed in values, not in names",
         m + "V=line1\nline2\0BAD\nNAME=x\0"s, {{"V", "line1\nline2"}}},
        {"no marker", "A=1\0"s, {}},
        {"nothing after the marker", m, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ai_shell_env(c.output), c.want);
    }
    // The marker is printed without a line feed so that the first name follows it directly, and -0
    // ends each pair with a zero byte, which lets values contain line feeds.
    EXPECT_EQ(ai_shell_env_script(), "printf '__TOVRA_ENV__'; /usr/bin/env -0");
}

TEST(AiEnv, ShellEnvFromRealLoginShells) {
    TempDir home;
    // Login shells that greet: the greeting names the marker too, and the reader must skip it.
    const std::string greeting = "echo 'hello __TOVRA_ENV__ from the profile'\n";
    // Three files are needed because the shells differ: bash prefers .bash_profile, zsh reads
    // .zprofile, and sh reads .profile.
    home.write(".profile", greeting);
    home.write(".bash_profile", greeting);
    home.write(".zprofile", greeting);
    const std::string tricky = "a=b\nsecond line \xC3\xA9";
    int shells = 0;
    for (const char* shell : {"/bin/bash", "/bin/zsh", "/bin/sh"}) {
        if (access(shell, X_OK) != 0) continue;
        SCOPED_TRACE(shell);
        ++shells;
        const std::string out = run({shell, "-l", "-c", ai_shell_env_script()},
                                    {"HOME=" + home.path().string(), "PATH=/usr/bin:/bin", "LC_ALL=C",
                                     "TOVRA_AI_TEST=" + tricky});
        // Shows that the profile really ran. Without its greeting the output would hold one
        // marker, and skipping the earlier one would go untested.
        EXPECT_NE(out.find("hello __TOVRA_ENV__ from the profile"), std::string::npos) << "profile not read";
        const std::vector<AiVar> vars = ai_shell_env(out);
        auto value = [&](const std::string& name) -> std::optional<std::string> {
            for (const AiVar& v : vars)
                if (v.name == name) return v.value;
            return std::nullopt;
        };
        EXPECT_EQ(value("TOVRA_AI_TEST"), tricky);
        EXPECT_EQ(value("HOME"), home.path());
        // Only the presence of PATH is checked, as system-wide profiles may change its value.
        EXPECT_TRUE(value("PATH").has_value());
        for (const AiVar& v : vars) EXPECT_FALSE(v.name.empty() || v.name.find('\n') != std::string::npos);
    }
    // Missing shells are skipped above, so this keeps the test from passing without having run
    // one.
    EXPECT_GT(shells, 0);
}

TEST(AiEnv, ClaudeSettingsEnv) {
    using Vars = std::vector<AiVar>;
    struct Case {
        const char* settings;
        Vars want;
    };
    // Only string values survive. The repeated A takes its last value, and names are sorted by
    // byte, which puts "B" before "a". A list as env, no env, an unclosed document and empty input
    // each give an empty list.
    const Case cases[] = {
        {R"({"env":{"B":"2","A":"1","N":3,"X":null,"O":{},"L":[],"T":true,"a":"lower","A":"later"},"model":"x"})",
         {{"A", "later"}, {"B", "2"}, {"a", "lower"}}},
        {R"({"env":["A=1"]})", {}},
        {R"({"model":"x"})", {}},
        {R"({"env":{"A":"1"})", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(ai_claude_env(c.settings), c.want);
    }
}

TEST(AiEnv, Offer) {
    using Found = std::vector<std::string>;
    struct Case {
        Found found;
        bool apple_speaks;
        std::optional<std::string> want;
    };
    // The choice follows a fixed preference, not the order found: codex beats an earlier ollama.
    // Apple beats ollama only when apple_speaks is true, and that flag offers nothing by itself
    // when the list is empty. Names match with their case, so "Claude" is unknown.
    const Case cases[] = {
        {{"ollama", "codex"}, false, "codex"},
        {{"ollama", "apple"}, false, "ollama"},
        {{"ollama", "apple"}, true, "apple"},
        {{"lmstudio", "ollama", "claude"}, true, "claude"},
        {{}, true, std::nullopt},
        {{"Claude", "unknown"}, false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ai_offer(c.found, c.apple_speaks), c.want);
}

// Command-line assistants as fake scripts on a temporary PATH with a temporary home: streaming,
// the codex image file, cancelling, time limits and their guard, the login shell's environment,
// discovery against local servers, and the failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "TovraCore/Functions.hpp"
#include "ai/AIApple.hpp"
#include "ai/AIClient.hpp"
#include "ai/tests/AITestSupport.hpp"
#include "ai/AILocal.hpp"
#include "settings/Keys.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/HttpServer.hpp"
#include "testing/MainLoop.hpp"
#include "testing/MemoryKeyStore.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace tovra {
namespace {

using nlohmann::json;
using TovraCore::AiImage;
using TovraCore::AiMessage;
using TovraCore::AiTool;
using test::HttpServer;
using test::TempDir;
using Failure = AIProvider::Failure;
using namespace std::chrono_literals;

using test::LogCapture;
using test::Outcome;

// Returns only the pieces that a NUL ends, so text after the last NUL is dropped. Empty pieces are
// kept: "-p\0\0" gives "-p" from 0 to 2, then "" at 3. The fakes print each argument with a NUL
// behind it because an argument may be empty or hold spaces and newlines.
std::vector<std::string> nulSeparated(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', start)) {
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    return out;
}

/// Waits for a file that a fake writes; a limit only for a broken test.
bool appears(const std::filesystem::path& file) {
    // The wait only sleeps and never turns the main loop, so callbacks queued there stay queued
    // meanwhile. The file is looked for once more at the end, so one that shows up right at the
    // limit still counts.
    const auto end = std::chrono::steady_clock::now() + 2min;
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
    return std::filesystem::exists(file);
}

// stoi stops at the newline that echo leaves behind the number, and it throws on an empty file.
// Callers therefore wait for something written later, or check that the file exists.
pid_t pidIn(const std::filesystem::path& file) { return pid_t(std::stoi(test::fileText(file))); }

// The %s is a plain marker that claudeDelta replaces; the line never serves as a printf format.
const std::string kClaudeDelta = R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"%s"}}})";

// The text goes in without JSON escaping, and the line later stands between single quotes in a
// shell script. It must hold no quotes, backslashes or control characters.
std::string claudeDelta(const std::string& text) {
    std::string line = kClaudeDelta;
    line.replace(line.find("%s"), 2, text);
    return line;
}

// One event carries both the whole answer and the token counts, so 5 and 2 are the numbers a test
// expects back.
const std::string kClaudeResult =
    R"({"type":"result","subtype":"success","is_error":false,"result":"Hello","usage":{"input_tokens":5,"output_tokens":2}})";
// Codex reports the answer and the usage in separate events. Several tests print this one alone
// and still expect a reply.
const std::string kCodexAnswer = R"({"type":"item.completed","item":{"type":"agent_message","text":"Hello"}})";
const std::string kCodexUsage = R"({"type":"turn.completed","usage":{"input_tokens":3,"output_tokens":4}})";

// The harness is a base class, so its queue, scheduler and clock exist before the members below
// that take them. Each test writes its fakes into `bin`, builds a runner over them with `local`,
// starts it with `run`, and turns the main loop until the outcome holds what it waits for.
class AILocalTest : public ::testing::Test, public test::SettingsHarness {
protected:
    AILocalTest() {
        // Pushed for the life of the fixture, so that GLib work started on this thread reports to
        // the loop that the tests turn. The destructor has to pop the same context on the same
        // thread.
        g_main_context_push_thread_default(mainContext());
        // A login shell that hands over this process's environment unchanged.
        shell("exec /bin/sh -c \"$2\"");
    }
    ~AILocalTest() override { g_main_context_pop_thread_default(mainContext()); }

    bool pumpUntil(const std::function<bool()>& condition) {
        return test::pumpUntil(mainContext(), condition);
    }

    /// Writes an executable script; `body` runs after a line that records the run.
    std::filesystem::path script(const std::filesystem::path& file, const std::string& body, mode_t mode = 0755) {
        // Every script begins by setting D to the temporary folder, which is how a fake leaves
        // files for the test and waits for files from it. The path stands in single quotes, so it
        // can't contain one itself.
        test::writeFile(file, "#!/bin/sh\nD='" + dir.path().string() + "'\n" + body + "\n");
        ::chmod(file.c_str(), mode);
        // The mode was set after writing, so the umask has no say in it; 0644 really gives a file
        // that can't be executed.
        return file;
    }
    // Each start appends its arguments as one line to NAME-runs, so a missing file proves that the
    // fake never ran. Writing the same name again replaces the script but leaves that record.
    std::filesystem::path fake(const std::string& name, const std::string& body, mode_t mode = 0755) {
        return script(bin / name, "echo \"$*\" >> \"$D/" + name + "-runs\"\n" + body, mode);
    }
    // Takes the place of the login shell. It insists on -ilc as its first argument, so the command
    // it is asked to run is "$2", and it adds one line to shell-runs per start, which lets a test
    // count how often the environment was read.
    void shell(const std::string& body) {
        script(assistants.shell, "[ \"$1\" = -ilc ] || exit 9\necho run >> \"$D/shell-runs\"\n" + body);
    }

    // MARK exists only in the environment set here, so finding it later shows that this process's
    // variables came through.
    AILocal::Options options(AILimits limits = {}) {
        auto o = assistants.options();
        o.limits = limits;
        (*o.processEnvironment)["MARK"] = "1";
        return o;
    }
    std::unique_ptr<AILocal> local(AILocal::Options o) { return test::localOver(queue, client, std::move(o)); }

    // Copies model and effort from the preset, so the arguments a test expects follow the presets:
    // changing one there can change the expected lists here.
    static AIProvider provider(const std::string& id) {
        const auto& preset = AIProvider::Preset::named(id);
        AIProvider p;
        p.name = preset.name;
        p.kind = preset.kind;
        p.model = preset.model;
        p.effort = preset.effort;
        return p;
    }

    // The recorders write into `out`, so it has to outlive the run. The returned handle is what
    // cancels the run; tests that want an answer keep it until the result is in.
    std::shared_ptr<AICancellable> run(AILocal& on, const std::string& id, Outcome& out,
                                       std::vector<AiMessage> messages = {{"system", "Be brief."}, {"user", "Say hello"}},
                                       std::optional<AiImage> image = std::nullopt) {
        const auto p = provider(id);
        return on.run(
            p.kind.tool, p, std::move(messages), std::move(image),
            out.partialRecorder(), out.resultRecorder());
    }

    // The order matters: `assistants` is built from this folder's path, the three references point
    // into `assistants`, and `client` takes `keys`. Destruction goes the other way, so the folder
    // is the last of these to go.
    TempDir dir;
    test::AssistantsHome assistants{dir.path()};
    const std::filesystem::path& home = assistants.home;
    const std::filesystem::path& bin = assistants.bin;
    const std::filesystem::path& work = assistants.work;
    LogCapture log;
    test::MemoryKeyStore keys{queue};
    AIClient client{keys, queue, scheduler, clock};
};

// The fake prints one part, then waits for a file that the test creates only after seeing the
// partial text. Output held back until the exit would therefore leave both sides waiting, and the
// first pumpUntil would fail.
TEST_F(AILocalTest, StreamsPartialTextBeforeTheExitAndTakesTheAnswerFromTheWholeOutput) {
    struct Case {
        const char* id;
        std::string first;  // printed before the test lets the fake go on
        std::string rest;
        std::vector<std::string> args;
        std::string input;
        std::uint32_t input_, output_;
    };
    // Claude's deltas are pieces to be joined, "Hel" and "lo", while each codex message is a text
    // of its own, "Hel" and then "Hello". Both must end at "Hello". The system prompt also travels
    // differently: as an argument for claude, but ahead of the user's text on the input for codex,
    // with a blank line between.
    const std::vector<Case> cases = {
        {"claude",
         claudeDelta("Hel"),
         claudeDelta("lo") + "\n" + kClaudeResult,
         {"-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages", "--tools", "", "--strict-mcp-config",
          "--setting-sources", "", "--no-session-persistence", "--disable-slash-commands", "--system-prompt", "Be brief.",
          "--model=haiku"},
         "Say hello",
         5,
         2},
        {"codex",
         R"({"type":"item.completed","item":{"type":"agent_message","text":"Hel"}})",
         kCodexAnswer + "\n" + kCodexUsage,
         {"exec", "--json", "--ephemeral", "--skip-git-repo-check", "--ignore-user-config", "--ignore-rules", "-s", "read-only",
          "-c", "model_reasoning_effort=\"low\"", "-"},
         "Be brief.\n\nSay hello",
         3,
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string name = c.id;
        // Left over from the case before, this file would let the next fake run straight through
        // without waiting.
        std::filesystem::remove(dir / "go");
        // `cat` returns only at the end of the input, so the fake gets past it only if the runner
        // closes the input after writing. The JSON is passed to printf as an argument to %s, which
        // keeps its backslashes as they are.
        fake(name, "printf '%s\\0' \"$@\" > \"$D/args\"\ncat > \"$D/input\"\npwd > \"$D/pwd\"\necho \"$PATH\" > \"$D/path\"\n"
                   "printf '%s\\n' '" + c.first + "'\n"
                   "while [ ! -e \"$D/go\" ]; do sleep 0.02; done\n"
                   "printf '%s\\n' '" + c.rest + "'");
        auto on = local(options());
        Outcome out;
        const auto handle = run(*on, name, out);
        ASSERT_TRUE(pumpUntil([&] { return !out.partials.empty(); }));
        EXPECT_EQ(out.partials.front(), "Hel");
        EXPECT_TRUE(out.results.empty());  // the fake waits: the text came while it ran
        test::writeFile(dir / "go", "");
        ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
        ASSERT_TRUE(out.reply()) << std::get<Failure>(out.results[0]).message;
        EXPECT_EQ(out.reply()->text, "Hello");
        ASSERT_TRUE(out.reply()->usage);
        EXPECT_EQ(out.reply()->usage->input, c.input_);
        EXPECT_EQ(out.reply()->usage->output, c.output_);
        // A partial holds the whole text so far, not just the newest piece: the last one is
        // "Hello" rather than "lo".
        EXPECT_EQ(out.partials.back(), "Hello");
        EXPECT_FALSE(out.offMain);
        EXPECT_EQ(nulSeparated(test::fileText(dir / "args")), c.args);
        EXPECT_EQ(test::fileText(dir / "input"), c.input);
        // pwd and echo each add a newline. In the PATH below, `bin` stands twice because the
        // assistant's folder is put in front of a PATH that already begins with it.
        EXPECT_EQ(test::fileText(dir / "pwd"), work.string() + "\n");
        // The assistant's folder comes first on its PATH.
        EXPECT_EQ(test::fileText(dir / "path"), bin.string() + ":" + bin.string() + ":/usr/bin:/bin\n");
        // Handles whatever is still queued, so that a second result would show up in the count.
        drain();
        EXPECT_EQ(out.results.size(), 1u);
    }
}

TEST_F(AILocalTest, TheCodexImageLivesInThePrivateFolderOnlyWhileTheRunLasts) {
    // These bytes open a JPEG, yet the image below is declared as PNG. The file is expected to end
    // in .jpg, so the declared type doesn't decide the extension.
    const std::string jpeg = "\xff\xd8\xff\xe0 picture";
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(jpeg.data()), jpeg.size());
    const AiImage image{"image/png", encoded};
    g_free(encoded);
    TempDir runtime;
    // Points the private folder into a temporary one. The guard is declared after `runtime`, so it
    // is undone before that folder goes.
    test::EnvGuard xdg("XDG_RUNTIME_DIR", runtime.path().string());
    const auto folder = runtime / "tovra" / "ai";

    // The fake reports the image argument, the file's content and its modes and those of
    // the folders, then ends as the case says.
    const std::string record =
        "for a in \"$@\"; do case \"$a\" in --image=*) f=\"${a#--image=}\"; echo \"$f\" > \"$D/image\";"
        " cp \"$f\" \"$D/copy\"; stat -c %a \"$f\" \"$(dirname \"$f\")\" \"$(dirname \"$(dirname \"$f\")\")\" > \"$D/modes\";;"
        " esac; done\ncat > /dev/null\n";
    struct Case {
        const char* name;
        std::string body;
        mode_t mode;
        AILimits limits;
        std::string message;  // empty: a reply
    };
    // Long enough for the fake to copy the file first; the run ends at the limit all the same.
    AILimits quick;
    // The fake must have copied the image and written its modes within this time, or the checks
    // after the run find no files to read.
    quick.run = 3s;
    quick.killDelay = 100ms;
    // `exec` makes sleep take over the shell's own process, so no child is left behind when the
    // run is stopped.
    const std::vector<Case> cases = {
        {"answered", record + "printf '%s\\n' '" + kCodexAnswer + "'", 0755, {}, ""},
        {"timed out", record + "exec sleep 1000", 0755, quick, "Codex didn’t answer in time."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a fake that never received an image would leave the path of the case
        // before, and the checks would read that.
        std::filesystem::remove(dir / "image");
        fake("codex", c.body, c.mode);
        auto o = options(c.limits);
        // With no folder given, the runner falls back to the private folder under XDG_RUNTIME_DIR,
        // which is the one under test.
        o.folder.reset();
        auto on = local(o);
        Outcome out;
        const auto handle = run(*on, "codex", out, {{"user", "Describe"}}, image);
        ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
        if (c.message.empty()) {
            ASSERT_TRUE(out.reply());
        } else {
            ASSERT_TRUE(out.failure());
            EXPECT_EQ(out.failure()->message, c.message);
        }
        // Cuts off the newline that echo wrote behind the path.
        const std::filesystem::path file = test::fileText(dir / "image").substr(0, test::fileText(dir / "image").size() - 1);
        EXPECT_EQ(file.parent_path(), folder);
        EXPECT_EQ(file.extension(), ".jpg");
        EXPECT_EQ(file.stem().string().size(), 36u);  // a UUID
        EXPECT_EQ(test::fileText(dir / "copy"), jpeg);
        // In the order of the stat call: the file, then `ai`, then `tovra`. Only the owner may
        // read the picture or enter either folder.
        EXPECT_EQ(test::fileText(dir / "modes"), "600\n700\n700\n");
        // Checked as soon as the result is in, without draining first, so the file has to be gone
        // before the result is handed over.
        EXPECT_FALSE(std::filesystem::exists(file));
    }

    // A launch that fails: the file goes too. An image that is no Base64: no file at all.
    const auto failing = script(bin / "codex", "", 0755);
    // The file stays executable, so the search finds it, but the system can't start it because its
    // interpreter doesn't exist. That makes the launch fail rather than the search.
    test::writeFile(failing, "#!/nonexistent/interpreter\n");
    auto on = local([&] {
        auto o = options();
        o.folder.reset();
        return o;
    }());
    Outcome failed;
    const auto first = run(*on, "codex", failed, {{"user", "Describe"}}, image);
    ASSERT_TRUE(pumpUntil([&] { return !failed.results.empty(); }));
    ASSERT_TRUE(failed.failure());
    EXPECT_EQ(*failed.failure(), (Failure{"Can’t open Codex.", true, false}));
    EXPECT_TRUE(test::entryNames(folder).empty());

    fake("codex", "printf '%s\\0' \"$@\" > \"$D/args\"\ncat > /dev/null\nprintf '%s\\n' '" + kCodexAnswer + "'");
    Outcome plain;
    // The space and the exclamation mark lie outside the Base64 alphabet. The run goes on with the
    // text alone instead of failing.
    const auto second = run(*on, "codex", plain, {{"user", "Describe"}}, AiImage{"image/jpeg", "not base64!"});
    ASSERT_TRUE(pumpUntil([&] { return !plain.results.empty(); }));
    ASSERT_TRUE(plain.reply());
    for (const auto& arg : nulSeparated(test::fileText(dir / "args"))) EXPECT_FALSE(arg.starts_with("--image"));
    EXPECT_TRUE(test::entryNames(folder).empty());
}

TEST_F(AILocalTest, ThePrivateFolderIsRefusedWhenOthersCouldReachIt) {
    TempDir runtime;
    test::EnvGuard xdg("XDG_RUNTIME_DIR", runtime.path().string());
    const auto made = AILocal::privateFolder();
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, runtime / "tovra" / "ai");
    struct stat info {};
    ASSERT_EQ(::stat(made->c_str(), &info), 0);
    // The mask removes the file type bits, which st_mode holds as well.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ::chmod((runtime / "tovra").c_str(), 0755);
    // Reading and entering by others is already enough for a refusal; they need no right to write.
    // The folder isn't quietly put back to 0700 either.
    EXPECT_FALSE(AILocal::privateFolder());
    std::filesystem::remove_all(runtime / "tovra");
    TempDir elsewhere;
    // Now the name `tovra` is a link to a folder elsewhere. It is refused too, since the files
    // would land outside the runtime folder.
    runtime.symlink(elsewhere.path().string(), "tovra");
    EXPECT_FALSE(AILocal::privateFolder());
}

TEST_F(AILocalTest, ACancelBeforeTheLaunchStartsNothing) {
    // Straight on the process: the launch is refused and the end says so.
    fake("claude", "touch \"$D/started\"");
    AIProcess process(AILimits{});
    process.cancel();
    // The future blocks until the end is reported, on whatever thread that happens. A second
    // report would throw, because a promise takes only one value.
    std::promise<AIProcess::End> ended;
    process.start((bin / "claude").string(), {{}, ""}, {}, work, 10s, nullptr,
                  [&](AIProcess::End end) { ended.set_value(std::move(end)); });
    EXPECT_TRUE(std::holds_alternative<AIProcess::NotStarted>(ended.get_future().get()));
    EXPECT_FALSE(std::filesystem::exists(dir / "started"));

    // Through a run: neither callback comes, while a later run still answers.
    auto on = local(options());
    Outcome cancelled;
    // Cancelled before the main loop has turned even once since the start.
    run(*on, "claude", cancelled)->cancel();
    fake("codex", "cat > /dev/null\nprintf '%s\\n' '" + kCodexAnswer + "'");
    Outcome later;
    const auto handle = run(*on, "codex", later);
    ASSERT_TRUE(pumpUntil([&] { return !later.results.empty(); }));
    // The later run's result shows that work has moved on past the cancelled one; the drain then
    // delivers anything that one might still have queued.
    drain();
    EXPECT_TRUE(cancelled.results.empty());
    EXPECT_TRUE(cancelled.partials.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "started"));
}

TEST_F(AILocalTest, ACancelStopsTheWholeGroupEvenWhenItIgnoresSIGTERM) {
    AILimits limits;
    limits.killDelay = 200ms;
    // An ignored signal stays ignored in child processes, so the background sleep shrugs off
    // SIGTERM as well. `ready` is written after both pid files, so once it exists they can be read
    // in full.
    fake("claude", "trap '' TERM\necho $$ > \"$D/pid\"\nsleep 1000 &\necho $! > \"$D/grandchild\"\n"
                   "printf '%s\\n' '" + claudeDelta("Hel") + "'\ntouch \"$D/ready\"\nwhile :; do sleep 0.05; done");
    auto on = local(options(limits));
    Outcome out;
    const auto handle = run(*on, "claude", out);
    ASSERT_TRUE(appears(dir / "ready"));
    const pid_t leader = pidIn(dir / "pid");
    const pid_t grandchild = pidIn(dir / "grandchild");
    handle->cancel();
    // Both processes ignore SIGTERM, so only the kill that follows 200 ms later can end them.
    // Waiting for the grandchild too shows that the signal goes to the group, not just to the
    // leader.
    ASSERT_TRUE(pumpUntil([&] { return !test::alive(leader) && !test::alive(grandchild); }));
    drain();
    EXPECT_TRUE(out.results.empty());
}

TEST_F(AILocalTest, ARunStillGoingAtTheLimitTimesOutEvenWithACompleteAnswer) {
    AILimits limits;
    limits.run = 300ms;
    limits.killDelay = 100ms;
    // The result event is complete and valid, but the process lives on. The answer counts only
    // once the process has ended, so the limit wins.
    fake("claude", "cat > /dev/null\nprintf '%s\\n' '" + kClaudeResult + "'\nexec sleep 1000");
    auto on = local(options(limits));
    Outcome out;
    const auto handle = run(*on, "claude", out);
    ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
    EXPECT_EQ(*out.failure(), (Failure{"Claude Code didn’t answer in time.", true, false}));
}

TEST_F(AILocalTest, TheGuardEndsTheRunWhenAnEscapedGrandchildHoldsTheOutput) {
    // The kill comes far too late to matter: only the guard can end this run.
    AILimits limits;
    // The result is due about 600 ms after the start, the limit plus the guard, while the kill
    // would come only after ten minutes.
    limits.run = 500ms;
    limits.guard = 100ms;
    limits.killDelay = 10min;
    // setsid moves the sleep into a session and group of its own, out of reach of a signal to the
    // group, while it still holds the output it inherited. The reader therefore sees no end of the
    // output even if the leader dies.
    fake("claude", "trap '' TERM\necho $$ > \"$D/pid\"\nsetsid sleep 1000 &\necho $! > \"$D/grandchild\"\n"
                   "while :; do sleep 0.05; done");
    auto on = local(options(limits));
    Outcome out;
    const auto handle = run(*on, "claude", out);
    ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
    EXPECT_EQ(*out.failure(), (Failure{"Claude Code didn’t answer in time.", true, false}));
    // Nothing else would end these two soon. The limit may strike before the script has written
    // its pid files, hence the check that each exists.
    for (const char* name : {"grandchild", "pid"})
        if (std::filesystem::exists(dir / name)) ::kill(pidIn(dir / name), SIGKILL);
    // The kills close the output, so the reader now reaches its end as well. That late end must
    // not produce a second result.
    drain();
    EXPECT_EQ(out.results.size(), 1u);
}

TEST_F(AILocalTest, DoneRunsOnceWhenTheReaderAndTheGuardRace) {
    // Atomic because the ends are reported from other threads, while this one keeps starting
    // processes.
    std::atomic<int> calls = 0;
    std::vector<std::weak_ptr<int>> readers;
    for (int i = 0; i < 200; ++i) {
        AILimits limits;
        // Guards of 0, 1 and 2 ms on top of a run limit of 0 put the guard close to the moment
        // when /bin/true exits, so across 200 rounds either side may come first.
        limits.guard = std::chrono::milliseconds(i % 3);
        // Goes out of scope at the end of each round, often while its run is still going, so the
        // run can't depend on this object staying alive.
        AIProcess process(limits);
        // Held by the reader's output closure: gone when the reader has handed over its end.
        auto reader = std::make_shared<int>(i);
        readers.push_back(reader);
        process.start("/bin/true", {{}, ""}, {}, work, 0ms, [reader](std::string_view) {}, [&](AIProcess::End) { ++calls; });
    }
    // The end closure refers to `calls` on this stack, so the test has to wait for every reader
    // before it may return. A total below 200 would mean a lost end, one above it a doubled end.
    for (const auto& reader : readers)
        while (!reader.expired()) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(calls.load(), 200);
}

// The fake shell ignores the command and prints a fixed dump. Its printf turns \0 into the NUL
// between variables, and reads up to three octal digits there, so no name after it may begin with
// a digit from 0 to 7.
TEST_F(AILocalTest, TheLoginShellEnvironmentIsReadOnceItWorks) {
    // A dump with noise before the marker and variables that belong to the shell itself.
    shell("printf 'motd\\n__TOVRA_ENV__FROM_SHELL=yes\\0PWD=/p\\0OLDPWD=/o\\0SHLVL=7\\0_=/u\\0PATH=/shell/bin\\0"
          "CLAUDE_CONFIG_DIR=" + (dir / "cfg").string() + "\\0'");
    // This folder is known only from CLAUDE_CONFIG_DIR in the shell's dump, so the settings can be
    // found only after the shell has been read.
    test::writeFile(dir / "cfg" / "settings.json",
                    R"({"env":{"FROM_SHELL":"settings","PATH":"/settings/bin","API_URL":"http://127.0.0.1:1"}})");
    auto on = local(options());
    auto env = on->environment();
    EXPECT_EQ(env["FROM_SHELL"], "yes");
    EXPECT_EQ(env["PATH"], "/shell/bin");
    // The dump doesn't contain MARK: the shell's values are laid over this process's environment
    // rather than replacing it.
    EXPECT_EQ(env["MARK"], "1");
    for (const char* name : {"PWD", "OLDPWD", "SHLVL", "_"}) EXPECT_EQ(env.count(name), 0u) << name;
    // The second call must use the values already read, so the shell has run just once.
    on->environment();
    EXPECT_EQ(test::fileText(dir / "shell-runs"), "run\n");

    // The claude settings override the shell's values; PATH is rebuilt after them.
    env = on->environment(AiTool::claude, "/opt/claude/bin/claude");
    EXPECT_EQ(env["FROM_SHELL"], "settings");
    EXPECT_EQ(env["API_URL"], "http://127.0.0.1:1");
    // The assistant's folder is put before the PATH from the settings, which has replaced
    // /shell/bin.
    EXPECT_EQ(env["PATH"], "/opt/claude/bin:/settings/bin");
    // Codex gets none of the claude settings, so FROM_SHELL and PATH are the shell's again, with
    // /opt in front as the folder of /opt/codex.
    env = on->environment(AiTool::codex, "/opt/codex");
    EXPECT_EQ(env["FROM_SHELL"], "yes");
    EXPECT_EQ(env["PATH"], "/opt:/shell/bin");

    // A silent shell leaves our environment and is asked again next time; without a PATH the
    // child gets the system folders.
    std::filesystem::remove(dir / "shell-runs");
    shell("true");
    auto o = options();
    o.processEnvironment->erase("PATH");
    auto silent = local(o);
    // Equal as a whole, and still without PATH: the system folders are filled in only for an
    // assistant's child process.
    EXPECT_EQ(silent->environment(), *o.processEnvironment);
    EXPECT_EQ(silent->environment(AiTool::codex, "/opt/codex")["PATH"], "/opt:/usr/bin:/bin");
    // One run for each of the two calls, since an empty reading isn't kept.
    EXPECT_EQ(test::fileText(dir / "shell-runs"), "run\nrun\n");
}

TEST_F(AILocalTest, ARealLoginShellAndTheFallbackForAMissingShell) {
    // A bash login shell reads this file when the home has no .bash_profile or .bash_login. The
    // second path doesn't exist, so the variable can arrive there only through a fallback shell
    // that reads the file too.
    test::writeFile(home / ".profile", "export FROM_PROFILE=yes\n");
    for (const char* shellPath : {"/bin/bash", "/nonexistent/zsh"}) {
        SCOPED_TRACE(shellPath);
        auto o = options();
        (*o.processEnvironment)["SHELL"] = shellPath;
        auto env = local(o)->environment();
        EXPECT_EQ(env["FROM_PROFILE"], "yes");
        EXPECT_EQ(env["MARK"], "1");
    }
}

TEST_F(AILocalTest, FindsSignedInAssistantsAndServersWithModelsAndOffersOne) {
    const auto models = [](std::vector<std::string> ids) {
        json data = json::array();
        for (const auto& id : ids) data.push_back({{"id", id}});
        HttpServer::Response r;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = json{{"data", data}}.dump();
        return r;
    };
    HttpServer twoModels([&](const HttpServer::Request&) { return models({"llama", "qwen"}); });
    HttpServer noModels([&](const HttpServer::Request&) { return models({}); });
    // The address of a server that has already been destroyed, so nothing answers there.
    std::string stopped;
    {
        HttpServer gone([&](const HttpServer::Request&) { return models({"x"}); });
        stopped = gone.url("/v1");
    }
    // Both claude answers exit with 0, so only the JSON tells them apart. Codex reports on stderr
    // when signed in, and its signed-out text also contains the words "logged in".
    const std::string claudeIn = R"(echo '{"loggedIn": true}')";
    const std::string claudeOut = R"(echo '{"loggedIn": false}')";
    const std::string codexIn = "echo 'Logged in using ChatGPT' >&2";
    const std::string codexOut = "echo 'Not logged in'; exit 1";
    struct Case {
        const char* name;
        std::optional<std::string> claude, codex;
        std::string lmstudio, ollama;
        std::vector<std::string> ids;
        std::optional<std::string> offer;
    };
    // A server that answers with an empty model list counts as not found, just like a stopped one.
    // In each case the offer is the first entry of the found list, which keeps a fixed order
    // whichever answer arrives first.
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, std::nullopt, stopped, stopped, {}, std::nullopt},
        {"codex signed out", claudeIn, codexOut, noModels.url("/v1"), twoModels.url("/v1"), {"claude", "ollama"}, "claude"},
        {"claude signed out", claudeOut, codexIn, stopped, twoModels.url("/v1"), {"codex", "ollama"}, "codex"},
        {"servers only", std::nullopt, std::nullopt, twoModels.url("/v1"), twoModels.url("/v1"), {"lmstudio", "ollama"}, "lmstudio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fakes from the case before would otherwise still be found.
        std::filesystem::remove(bin / "claude");
        std::filesystem::remove(bin / "codex");
        // Any other arguments end in status 3, so an assistant is found only if it was asked with
        // exactly this command.
        if (c.claude) fake("claude", "[ \"$*\" = 'auth status' ] || exit 3\n" + *c.claude);
        if (c.codex) fake("codex", "[ \"$*\" = 'login status' ] || exit 3\n" + *c.codex);
        auto o = options();
        o.servers = std::map<std::string, std::string>{{"lmstudio", c.lmstudio}, {"ollama", c.ollama}};
        auto on = local(o);
        std::vector<std::pair<std::vector<AIFound>, std::optional<AIFound>>> answers;
        on->find([&](std::vector<AIFound> found, std::optional<AIFound> offer) { answers.emplace_back(found, offer); });
        ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
        drain();
        ASSERT_EQ(answers.size(), 1u);
        std::vector<std::string> ids;
        for (const auto& entry : answers[0].first) {
            ids.push_back(entry.id);
            if (entry.id == "ollama") {
                EXPECT_EQ(entry, (AIFound{"ollama", c.ollama, {"llama", "qwen"}}));
            } else if (entry.id == "claude") {
                EXPECT_EQ(entry, (AIFound{"claude", "", {}}));
            }
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(answers[0].second ? std::optional(answers[0].second->id) : std::nullopt, c.offer);
        std::string joined;
        for (const auto& id : c.ids) joined += (joined.empty() ? "" : ", ") + id;
        const auto lines = log.all();
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "ai: found on this computer: " + joined + "; offered: " + c.offer.value_or("none")),
                  lines.end());
    }
}

TEST_F(AILocalTest, UseStoresTheProviderAndOnlyWhatDiffersFromItsPreset) {
    struct Case {
        AIFound found;
        std::string base, model;
    };
    // The ollama address matches its preset and is stored as empty; the lmstudio one uses another
    // port and is stored in full. The model is the first one listed, or empty when there is none.
    const std::vector<Case> cases = {
        {{"ollama", "http://127.0.0.1:11434/v1", {"llama", "qwen"}}, "", "llama"},
        {{"lmstudio", "http://127.0.0.1:4321/v1", {"m"}}, "http://127.0.0.1:4321/v1", "m"},
        {{"claude", "", {}}, "", ""},
        {{"apple", "", {}}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found.id);
        // Old values show that `use` clears what the new choice leaves empty, instead of only
        // writing what it has.
        defaults.set(keys::aiModel, std::string("stale"));
        defaults.set(keys::aiBaseURL, std::string("http://stale"));
        AILocal::use(c.found, defaults);
        EXPECT_EQ(defaults.get(keys::aiProvider), c.found.id);
        EXPECT_EQ(defaults.get(keys::aiBaseURL), c.base);
        EXPECT_EQ(defaults.get(keys::aiModel), c.model);
        EXPECT_TRUE(defaults.get(keys::aiEnabled));
    }
}

TEST_F(AILocalTest, AssistantModelLists) {
    fake("claude", "exit 1");
    const std::string listing =
        R"(Loading...
{"models":[{"slug":"gpt-5","visibility":"list"},{"slug":"hidden","visibility":"hide"},{"slug":"mini","visibility":"list"}]})";
    struct Case {
        AiTool tool;
        std::optional<std::string> codex;
        std::vector<std::string> models;
    };
    // Output without JSON gives an empty list rather than an error. In the last case the JSON
    // follows a line of noise, and the model marked "hide" is left out. The quoted EOF keeps the
    // shell from changing the listing.
    const std::vector<Case> cases = {
        {AiTool::claude, std::nullopt, {"haiku", "sonnet", "opus"}},
        {AiTool::codex, "echo 'Loading...'", {}},
        {AiTool::codex, "cat <<'EOF'\n" + listing + "\nEOF", {"gpt-5", "mini"}},
    };
    for (const auto& c : cases) {
        if (c.codex) fake("codex", "[ \"$*\" = 'debug models' ] || exit 3\n" + *c.codex);
        auto on = local(options());
        std::optional<std::vector<std::string>> answer;
        on->models(c.tool, [&](std::vector<std::string> models) { answer = models; });
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.models);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "claude-runs"));  // no process for the aliases
}

TEST_F(AILocalTest, Failures) {
    // 129 * 1024 is 132096 bytes, just over the 131072 that Linux usually allows for a single
    // argument. It has to be the system prompt, because claude gets the user's text on its input.
    const std::string bigSystem(129 * 1024, 's');
    struct Case {
        const char* name;
        const char* id;
        std::optional<std::string> body;  // none: not installed
        mode_t mode;
        std::vector<AiMessage> messages;
        Failure failure;
    };
    const std::vector<AiMessage> hello = {{"user", "Hi"}};
    // \377 is the byte 0xFF, which never occurs in UTF-8. A valid result follows it, but the
    // output is refused as a whole.
    const std::vector<Case> cases = {
        {"not installed", "claude", std::nullopt, 0755, hello, {"Can’t find Claude Code on this computer.", false, true}},
        {"not executable", "codex", "echo x", 0644, hello, {"Can’t find Codex on this computer.", false, true}},
        {"not UTF-8", "claude", "cat > /dev/null\nprintf '\\377\\n%s\\n' '" + kClaudeResult + "'", 0755, hello,
         {"Claude Code couldn’t complete the request.", true, false}},
        {"argument over the system's limit", "claude", "cat > /dev/null", 0755, {{"system", bigSystem}, {"user", "Hi"}},
         {"Can’t open Claude Code.", true, false}},
        {"signed out", "codex", "cat > /dev/null\necho 'Please run codex login' >&2\nexit 1", 0755, hello,
         {"Codex isn’t signed in. Run “codex login” in a terminal to sign in.", true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(bin / "claude");
        std::filesystem::remove(bin / "codex");
        if (c.body) fake(c.id, *c.body, c.mode);
        auto on = local(options());
        Outcome out;
        const auto handle = run(*on, c.id, out, c.messages);
        ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
        ASSERT_TRUE(out.failure());
        EXPECT_EQ(*out.failure(), c.failure);
    }
    // A PATH folder that is not absolute is never searched, even when it holds the assistant.
    {
        fake("relative/claude", "exit 0");
        auto o = options();
        (*o.processEnvironment)["PATH"] = "relative:./relative";
        const auto cwd = std::filesystem::current_path();
        // The working folder belongs to the whole process. Here "relative" does lead to an
        // executable claude, so only the rule about absolute folders keeps it from being found.
        // The old folder is restored before anything else runs.
        std::filesystem::current_path(bin);
        EXPECT_EQ(local(o)->path(AiTool::claude), std::nullopt);
        std::filesystem::current_path(cwd);
    }

    // Only the name and the status reach the log, never the assistant's message.
    for (const auto& line : log.all()) EXPECT_EQ(line.find("codex login"), std::string::npos) << line;

    // The checks: missing, signed out, and the on-device model that this system lacks.
    const Failure unavailable{"The on-device model isn’t available on this computer.", false, true};
    std::filesystem::remove(bin / "codex");
    fake("claude", R"(echo '{"loggedIn": false}')");
    auto on = local(options());
    // The three checks go on side by side and may answer in any order, so the expected failures
    // are searched for rather than compared by position.
    std::vector<std::optional<Failure>> checks;
    for (const char* id : {"codex", "claude", "apple"})
        on->check(AIProvider::Preset::named(id), [&](std::optional<Failure> failure) { checks.push_back(failure); });
    ASSERT_TRUE(pumpUntil([&] { return checks.size() == 3; }));
    // The last flag is false here, although a run with Codex missing reports the same message with
    // true.
    EXPECT_NE(std::find(checks.begin(), checks.end(), Failure{"Can’t find Codex on this computer.", false, false}), checks.end());
    EXPECT_NE(std::find(checks.begin(), checks.end(),
                        Failure{"Claude Code isn’t signed in. Run “claude” in a terminal to sign in.", true, false}),
              checks.end());
    EXPECT_NE(std::find(checks.begin(), checks.end(), unavailable), checks.end());
    EXPECT_FALSE(AIApple::state().available);

    // The client hands the assistants to this runner and answers for the on-device model at once.
    client.setLocal(on.get());
    fake("codex", "cat > /dev/null\nprintf '%s\\n' '" + kCodexAnswer + "'");
    Outcome apple, codex;
    const auto send = [&](const char* id, Outcome& out) {
        return client.send(provider(id), hello, std::nullopt, false, [] { return true; }, nullptr,
                           [&out](AIResult result) { out.results.push_back(std::move(result)); });
    };
    // No handle comes back because there is nothing to cancel: the failure is already recorded
    // before the main loop turns again.
    EXPECT_EQ(send("apple", apple), nullptr);
    ASSERT_TRUE(apple.failure());
    EXPECT_EQ(*apple.failure(), unavailable);
    const auto running = send("codex", codex);
    ASSERT_TRUE(pumpUntil([&] { return !codex.results.empty(); }));
    ASSERT_TRUE(codex.reply());
    EXPECT_EQ(codex.reply()->text, "Hello");
    client.setLocal(nullptr);
}

}  // namespace
}  // namespace tovra

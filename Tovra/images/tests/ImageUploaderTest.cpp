// ImageUploaderTest.cpp - fake uploader programs on PATH and in a login shell, a PicGo stub on a
// loopback port, and the one answer of an upload on paste.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "images/ImageUploader.hpp"
#include "images/PasteUpload.hpp"
#include "platform/ErrorKinds.hpp"
#include "platform/ProcessRunner.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/HttpServer.hpp"
#include "testing/ManualMainLoop.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;
using namespace tovra;
using namespace tovra::test;

namespace {

// Drives uploads from end to end: a test puts small shell scripts into a folder on PATH, stores
// the uploader kind and command in the settings, starts an upload and turns the main loop until
// the callback brings the result. A result carries an address or an error, and the error's domain
// and code tell which stage failed. The fixture holds the environment, settings and loop these
// steps share, so a script must exist before the upload that runs it. The choice of shell and the
// paste logic are tested without the fixture, the latter on a clock moved by hand.
class ImageUploads : public ::testing::Test {
protected:
    // The members are built before this body runs, so both folders exist. `$PATH` is written
    // literally and expands only when the shell reads the profile, which puts the fakes ahead of
    // whatever that shell has by then.
    ImageUploads() {
        // A login shell reads the profile, which sets PATH afresh: ours adds the fakes.
        writeFile(home / ".profile", "PATH=\"" + bin.string() + ":$PATH\"; export PATH\n");
    }

    // The file name is the command name, since `bin` is on PATH. The returned full path is for
    // commands that name the script directly.
    fs::path script(const std::string& name, const std::string& body) {
        const auto file = bin / name;
        writeFile(file, "#!/bin/sh\n" + body);
        ::chmod(file.c_str(), 0755);
        return file;
    }
    UploadResult upload(const std::string& kind, const fs::path& file, const std::string& command = {}) {
        return upload(uploader, kind, file, command);
    }
    // Kind and command go into the settings first, because the uploader is told only the file. The
    // loop blocks until the callback has run, which keeps the captured local valid; an uploader
    // that never answered would hang the test here.
    UploadResult upload(ImageUploader& with, const std::string& kind, const fs::path& file, const std::string& command) {
        defaults.set(keys::imageUploader.name, kind);
        defaults.set(keys::imageUploadCommand, command);
        std::optional<UploadResult> result;
        with.upload(file, [&](UploadResult r) { result = std::move(r); });
        while (!result) g_main_context_iteration(loop.mainContext(), TRUE);
        return std::move(*result);
    }

    // Construction follows the order of declaration: the loop comes before the settings and
    // uploader that use its scheduler and queue, and the folders before the variables that name
    // them. Destruction runs the other way, so the uploader goes first.
    ManualMainLoop loop;
    TempDir dir;
    fs::path bin = dir.mkdir("bin");
    fs::path home = dir.mkdir("home");
    EnvGuard homeVariable{"HOME", home.string()};
    EnvGuard shellVariable{"SHELL", std::string("/bin/sh")};
    // The inherited PATH stays behind the fakes, so scripts still find tools such as `sleep` and
    // `touch`.
    EnvGuard path{"PATH", bin.string() + ":" + std::getenv("PATH")};
    TempDir config;
    Defaults defaults{config / "settings.json", loop.scheduler, Defaults::Options{std::chrono::milliseconds(0), false}};
    // PicGo's port, then the time limit. Must stay above `uploader`, which is initialised from it.
    ImageUploader::Options options{36677, std::chrono::seconds(30)};
    ImageUploader uploader{defaults, loop.queue, options};
};

TEST_F(ImageUploads, ThePathReachesEveryUploaderAsOneArgument) {
    const auto received = dir / "received";
    // Each fake records its last argument byte for byte and prints an address.
    const std::string record = "for last; do :; done; printf '%s' \"$last\" > '" + received.string() +
                               "'; echo https://img.example/up.png\n";
    // The space in this name is why the command setting below wraps the path in single quotes.
    const auto custom = script("my uploader", record);
    script("uPic", record);
    script("picgo", record);
    // Each name would change meaning if it were pasted into a command line: split at the space,
    // end a quotation, run a substitution or pass for an option.
    const std::string names[] = {"a b.png", "it's \"quoted\".png", "$(touch pwned).png", "new\nline.png",
                                 "-leading.png", "`touch pwned`; rm -rf x.png"};
    for (const auto& name : names) {
        const auto file = dir.write("images/" + name, "png");
        for (const auto& [kind, command] : std::vector<std::pair<std::string, std::string>>{
                 {"command", "'" + custom.string() + "'"}, {"upic", ""}, {"picgo-core", ""}}) {
            SCOPED_TRACE(kind + " " + name);
            // Without this, the record left by the previous uploader could satisfy the comparison
            // although the current one received nothing.
            fs::remove(received);
            const auto result = upload(kind, file, command);
            ASSERT_TRUE(result.ok()) << result.error->description();
            EXPECT_EQ(result.address, "https://img.example/up.png");
            EXPECT_EQ(fileText(received), file.string());
        }
    }
    // `touch` with a bare name writes to the current directory, so the image's folder and the home
    // folder are searched for traces of an executed name.
    EXPECT_FALSE(fs::exists(dir / "images/pwned"));
    EXPECT_FALSE(fs::exists(home / "pwned"));
}

TEST_F(ImageUploads, AnswersAreReadForTheLastAddress) {
    const auto file = dir.write("shot.png", "png");
    // Two addresses are printed and the second wins. It ends before the double quote, so the `\"
    // (ok)` behind it is not part of the result.
    script("uPic", "echo 'Uploading http://first.example/1.png'; echo 'done: https://cdn.example/a/2.png\" (ok)'\n");
    auto result = upload("upic", file);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.address, "https://cdn.example/a/2.png");

    // No address: the tail of what was printed, or a sentence when nothing was.
    const std::string chatter(600, 'z');
    script("talk", "printf '%s' '" + chatter + "'\n");
    result = upload("command", file, "talk");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->domain, ImageUploader::kDomain);
    EXPECT_EQ(result.error->code, 1);
    EXPECT_EQ(result.error->message, "The image was not uploaded.");
    // 600 characters were printed and 500 are kept.
    EXPECT_EQ(result.error->suggestion, std::string(500, 'z'));
    // `true` succeeds and prints nothing, so there is no output to quote and the fixed sentence
    // takes its place.
    result = upload("command", file, "true");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->suggestion, "The uploader gave no web address.");

    // A failing program: its status and what it said on standard error.
    script("fail", "echo https://never.example/x.png; echo 'quota exceeded' >&2; exit 4\n");
    // The script prints an address before it exits with 4: the exit status decides, and the
    // address is ignored.
    result = upload("command", file, "fail");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->domain, ProcessRunner::kDomain);
    EXPECT_EQ(result.error->code, 4);
    EXPECT_EQ(result.error->suggestion, "quota exceeded");

    // No uPic anywhere: the launch error.
    EnvGuard bare("PATH", std::string("/nonexistent"));
    result = upload("upic", file);
    ASSERT_FALSE(result.ok());
    // The program could not be started at all, so the error is a system one and not an exit status
    // from the process runner.
    EXPECT_EQ(result.error->domain, AppError::kPosix);

    // A blank command runs nothing.
    result = upload("command", file, " \t ");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->domain, ErrorKinds::kDomain);
    // Differs from `true` above, which did run: whitespace alone counts as no command set.
    EXPECT_EQ(result.error->code, ErrorKinds::featureUnsupported);
}

TEST_F(ImageUploads, AtTheTimeLimitTheUploaderAndItsChildrenAreGone) {
    const auto file = dir.write("shot.png", "png");
    const auto pids = dir / "pids";
    // `$!` is the background sleep and `$$` the script itself, written in that order, which the
    // reading below relies on. `wait` keeps the script alive until the limit strikes.
    script("slow", "sleep 300 & echo $! > '" + pids.string() + "'; echo $$ >> '" + pids.string() + "'; wait\n");
    ImageUploader impatient{defaults, loop.queue, ImageUploader::Options{36677, std::chrono::seconds(3)}};
    const auto result = upload(impatient, "command", file, "slow");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->domain, ProcessRunner::kDomain);
    // For a program ended by a signal the code is the signal's number, where a normal exit gives
    // its status.
    EXPECT_EQ(result.error->code, SIGTERM);
    std::ifstream in(pids);
    pid_t grandchild = 0, child = 0;
    ASSERT_TRUE(in >> grandchild >> child) << "the uploader never started";
    // Signalled, each may still be on its way out: its pipes closed before it became a zombie.
    const auto ends = [](pid_t pid) {
        // Polls for at most 1000 × 10 ms, about ten seconds, then gives up.
        for (int i = 0; i < 1000 && alive(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !alive(pid);
    };
    EXPECT_TRUE(ends(grandchild));
    EXPECT_TRUE(ends(child));
}

// `SHELL` is used only if it suits: fish has a syntax of its own, the zsh path does not exist and
// `sh` is not an absolute path, so these three fall back to `/bin/bash`.
TEST(ImageUploaderShell, OnlyShellsThatReadTheirArgumentsAlike) {
    struct Case {
        std::optional<std::string> shell;
        std::string want;
    };
    const Case cases[] = {
        {"/bin/sh", "/bin/sh"},
        {"/bin/bash", "/bin/bash"},
        {"/usr/bin/fish", "/bin/bash"},
        {"/nonexistent/zsh", "/bin/bash"},
        {"sh", "/bin/bash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell.value_or("unset"));
        EnvGuard shell("SHELL", c.shell);
        EXPECT_EQ(ImageUploader::shell(), c.want);
    }
    // The path is never part of the command text. After `-c` and its text the shell takes the next
    // argument as `$0`, here `tovra`, and the one after it as `$1`, so `$x` in the file name stays
    // literal. `-l` makes it a login shell, which reads the profile.
    EXPECT_EQ(ImageUploader::shellArguments("/bin/bash", "picgo upload", "/a/$x.png"),
              (std::vector<std::string>{"/bin/bash", "-lc", "picgo upload \"$1\"", "tovra", "/a/$x.png"}));
}

TEST_F(ImageUploads, PicGoGetsThePathAndAnswersWithAddresses) {
    const auto file = dir.write("a \"b\".png", "png");
    // The handler captures this by reference and reads it at each request, so assigning to it
    // before `send` sets the next reply.
    std::string answer;
    HttpServer picgo([&](const HttpServer::Request&) { return HttpServer::Response{200, {}, answer, {}, false}; });
    ImageUploader::Options at{picgo.port(), std::chrono::seconds(5)};
    ImageUploader local{defaults, loop.queue, at};
    defaults.set(keys::imageUploader, UploaderKind::picgo);
    const auto send = [&](ImageUploader& to) {
        std::optional<UploadResult> result;
        to.upload(file, [&](UploadResult r) { result = std::move(r); });
        while (!result) g_main_context_iteration(loop.mainContext(), TRUE);
        return std::move(*result);
    };
    // A proxy in the environment would learn the path: it is not used.
    EnvGuard proxy("http_proxy", "http://127.0.0.1:9");
    // An inherited `no_proxy` that lists the loopback address would bypass the proxy by itself and
    // hide a mistake.
    EnvGuard noProxy("no_proxy", std::nullopt);

    answer = R"({"success": true, "result": ["https://i.example/1.png", "https://i.example/2.png"]})";
    auto result = send(local);
    ASSERT_TRUE(result.ok()) << result.error->description();
    EXPECT_EQ(result.address, "https://i.example/2.png");
    const auto request = picgo.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/upload");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The quotes in the file name have to survive JSON escaping; comparing parsed values leaves
    // spacing out of it.
    EXPECT_EQ(nlohmann::json::parse(request.body), (nlohmann::json{{"list", {file.string()}}}));

    struct Case {
        std::string reply;
        std::string suggestion;
    };
    // Only PicGo's own message is passed on. A body that is no JSON, a `success` that is a string
    // and a result that is a number all end in the same sentence.
    const Case refusals[] = {
        {R"({"success": false, "message": "No uploader configured"})", "No uploader configured"},
        {"<html>not json</html>", "PicGo did not upload it."},
        {R"({"success": "yes", "result": ["https://i.example/1.png"]})", "PicGo did not upload it."},
        {R"({"success": true, "result": [1]})", "PicGo did not upload it."},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.reply);
        answer = c.reply;
        result = send(local);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error->domain, ImageUploader::kDomain);
        // Code 2 marks a PicGo refusal, while 1 above stood for a program that gave no address.
        EXPECT_EQ(result.error->code, 2);
        EXPECT_EQ(result.error->suggestion, c.suggestion);
    }

    // Nothing listening: the transfer's own error. The port stays bound meanwhile, so no other
    // test's server can take it.
    const int unused = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is still zero, so the system picks a free one, which `getsockname` reads back. The
    // socket is bound but never listens, so connecting to it is refused.
    ASSERT_EQ(::bind(unused, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::getsockname(unused, reinterpret_cast<sockaddr*>(&address), &size);
    ImageUploader nowhere{defaults, loop.queue, ImageUploader::Options{ntohs(address.sin_port), std::chrono::seconds(5)}};
    result = send(nowhere);
    ::close(unused);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error->domain, "curl");
}

TEST(PasteUploads, AnswerOnceWithTheAddressOrTheLocalFile) {
    ManualMainLoop loop;
    std::vector<std::string> replies;
    std::vector<std::string> alerts;
    // Holds the upload's callback, so the test decides when, and with what, the upload ends.
    std::function<void(UploadResult)> finish;
    const PasteUpload::Upload upload = [&](std::function<void(UploadResult)> done) { finish = std::move(done); };
    const auto start = [&] {
        replies.clear();
        alerts.clear();
        // Must call `upload` before it returns: the cases below use `finish` straight away, and an
        // empty function would throw.
        PasteUpload::start(loop.scheduler, upload, "Trip.assets/image.png",
                           [&](std::string src) { replies.push_back(std::move(src)); },
                           [&](const AppError& error) { alerts.push_back(error.suggestion); });
    };

    start();
    finish({"https://i.example/1.png", std::nullopt});
    // Goes past the 30-second fallback: a timer still active after the answer would add a second
    // reply.
    loop.advance(std::chrono::seconds(31));
    EXPECT_EQ(replies, (std::vector<std::string>{"https://i.example/1.png"}));

    start();
    finish({{}, AppError{ImageUploader::kDomain, 1, "The image was not uploaded.", "no address", {}}});
    loop.advance(std::chrono::seconds(31));
    EXPECT_EQ(alerts, (std::vector<std::string>{"no address"}));
    // A failed upload gives both an alert and a reply, so the paste still gets its local link, and
    // only once.
    EXPECT_EQ(replies, (std::vector<std::string>{"Trip.assets/image.png"}));

    start();
    loop.advance(std::chrono::seconds(29));
    EXPECT_TRUE(replies.empty());
    // 29 + 1 reaches exactly 30 seconds, where the local file is answered without an alert being
    // needed.
    loop.advance(std::chrono::seconds(1));
    EXPECT_EQ(replies, (std::vector<std::string>{"Trip.assets/image.png"}));
    // The upload ends after the fallback has replied; its address must not become a second answer.
    finish({"https://i.example/late.png", std::nullopt});
    EXPECT_EQ(replies, (std::vector<std::string>{"Trip.assets/image.png"}));
}

}  // namespace

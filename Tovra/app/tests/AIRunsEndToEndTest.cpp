// AIRunsEndToEndTest.cpp - an AI action over a selection in the real tovra program on a private
// X server: Proofread chosen from Edit ▸ AI Actions with xdotool, the answer streamed slowly by
// a custom provider on the loopback (and, once, by a fake claude assistant), the proposal taken
// from the keyboard and the note saved.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/tests/RealProgram.hpp"
#include "testing/HttpServer.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace {

using nlohmann::json;
using tovra::test::fileText;
using tovra::test::HttpServer;
using tovra::test::nonEmptyLines;
using tovra::test::Program;
using tovra::test::shellOutput;
using tovra::test::TempDir;
using tovra::test::waitFor;

std::string sse(const std::string& text) {
    return "data: " + json{{"choices", json::array({{{"delta", {{"content", text}}}}})}}.dump() + "\n\n";
}

std::string claudeLine(const std::string& text) {
    return json{{"type", "stream_event"},
                {"event", {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", text}}}}}}
        .dump();
}

/// Chooses Proofread in Edit ▸ AI Actions over the whole note, waits for the streamed answer
/// to grow and end, takes it with Return and saves.
void proofread(Program& app, const std::filesystem::path& note) {
    const std::string xdotool = TOVRA_XDOTOOL;
    ASSERT_TRUE(app.waitForLog("window revealed: Note.md")) << app.log();
    const auto windows = nonEmptyLines(shellOutput(xdotool + " search --name '^Note.md$'"));
    ASSERT_EQ(windows.size(), 1u) << app.log();
    const auto& window = windows.front();
    const auto key = [&](const std::string& keys) { shellOutput(xdotool + " key --delay 50 " + keys); };
    const auto shown = [&] { return nonEmptyLines(shellOutput(xdotool + " search --onlyvisible --name ''")); };
    const auto opening = [&](const std::string& keys) {
        const auto before = shown();
        key(keys);
        return waitFor([&] {
            const auto now = shown();
            return std::any_of(now.begin(), now.end(),
                               [&](const std::string& id) { return std::find(before.begin(), before.end(), id) == before.end(); });
        });
    };

    // The pointer away from where the menus open: an item under it would take the focus.
    shellOutput(xdotool + " mousemove --sync 1200 1000");
    shellOutput(xdotool + " mousemove --sync --window " + window + " 700 450 click 1");
    key("ctrl+a");
    // F10 opens the first menu; Edit is the third; AI Actions its last item, Proofread the
    // first action after Show AI Actions.
    ASSERT_TRUE(opening("F10"));
    ASSERT_TRUE(opening("Right"));
    ASSERT_TRUE(opening("Right"));
    key("Up");
    ASSERT_TRUE(opening("Return")) << app.log();
    key("Down Return");

    // The proposal grows while the answer streams, then the answer is ready.
    ASSERT_TRUE(app.waitForLog("announce (priority 90): Suggestion ready")) << app.log();
    const auto log = app.log();
    const std::regex partial("ai run \\d+: partial of (\\d+) bytes");
    std::vector<int> sizes;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), partial); it != std::sregex_iterator(); ++it)
        sizes.push_back(std::stoi((*it)[1]));
    ASSERT_GE(sizes.size(), 2u) << log;
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()) && sizes.front() < sizes.back()) << log;

    // The menus go, the page takes the keys again, and Return takes the proposal.
    key("Escape Escape");
    shellOutput(xdotool + " mousemove --sync --window " + window + " 700 600 click 1");
    key("Return ctrl+s");
    EXPECT_TRUE(waitFor([&] { return fileText(note).starts_with("The quick brown fox."); })) << fileText(note) << app.log();

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
    EXPECT_EQ(app.log().find("CRITICAL"), std::string::npos) << app.log();
}

TEST(AIRunsEndToEnd, ProofreadStreamsFromACustomProviderAndIsTakenAndSaved) {
    const std::string xdotool = TOVRA_XDOTOOL;
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    HttpServer server([](const HttpServer::Request&) {
        HttpServer::Response response;
        response.headers = {{"Content-Type", "text/event-stream"}};
        response.sendLength = false;
        response.chunks = {sse("The "), sse("quick "), sse("brown "), sse("fox."), "data: [DONE]\n\n"};
        response.chunkPause = std::chrono::milliseconds(300);
        return response;
    });
    TempDir home;
    const auto note = home.write("Notes/Note.md", "Teh quik brwn fox.\n");
    home.write("config/tovra/settings.json", json{{"aiEnabled", true},
                                                  {"aiProvider", "custom"},
                                                  {"aiBaseURL", server.url("/v1")},
                                                  {"aiModel", "fake"}}
                                                 .dump());
    Program app(home, {note.string()}, false);
    ASSERT_GT(app.pid(), 0);
    proofread(app, note);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("Teh quik brwn fox."), std::string::npos) << requests[0].body;
    EXPECT_EQ(requests[0].header("Authorization"), "");
    EXPECT_EQ(requests[0].header("x-api-key"), "");
}

TEST(AIRunsEndToEnd, ProofreadStreamsFromAFakeClaudeInTheHomesLocalBin) {
    const std::string xdotool = TOVRA_XDOTOOL;
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    TempDir home;
    const auto note = home.write("Notes/Note.md", "Teh quik brwn fox.\n");
    home.write("config/tovra/settings.json", json{{"aiEnabled", true}, {"aiProvider", "claude"}}.dump());
    // The fake keeps its input, then streams its answer slowly.
    std::string script = "#!/bin/sh\ncat > \"$HOME/claude-input\"\n";
    for (const char* piece : {"The ", "quick ", "brown ", "fox."})
        script += "printf '%s\\n' '" + claudeLine(piece) + "'\nsleep 0.3\n";
    script += "printf '%s\\n' '" +
              json{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", "The quick brown fox."},
                   {"usage", {{"input_tokens", 5}, {"output_tokens", 4}}}}
                  .dump() +
              "'\n";
    const auto claude = home.write(".local/bin/claude", script);
    ::chmod(claude.c_str(), 0755);
    Program app(home, {note.string()}, false);
    ASSERT_GT(app.pid(), 0);
    proofread(app, note);
    EXPECT_NE(fileText(home.path() / "claude-input").find("Teh quik brwn fox."), std::string::npos);
}

}  // namespace

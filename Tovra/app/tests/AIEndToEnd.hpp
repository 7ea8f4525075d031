// AIEndToEnd.hpp - Proofread chosen from Edit ▸ AI Actions in the real tovra program with
// xdotool, the streamed proposal taken from the keyboard and the note saved. One program per
// test executable: without a window manager, a later program's window gets no keyboard.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/tests/RealProgram.hpp"
#include "testing/HttpServer.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {

using nlohmann::json;

inline std::string sse(const std::string& text) {
    return "data: " + json{{"choices", json::array({{{"delta", {{"content", text}}}}})}}.dump() + "\n\n";
}

inline std::string claudeLine(const std::string& text) {
    return json{{"type", "stream_event"},
                {"event", {{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", text}}}}}}
        .dump();
}

/// The settings of a custom provider answering at `server`, with `extra` settings beside.
inline json customProvider(const HttpServer& server, json extra = json::object()) {
    json settings{{"aiEnabled", true}, {"aiProvider", "custom"}, {"aiBaseURL", server.url("/v1")}, {"aiModel", "fake"}};
    settings.update(extra);
    return settings;
}

/// A test of the real program driven with xdotool, skipped where xdotool is missing, in a fresh
/// home; most run against a custom provider streaming from the loopback.
class AIEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    }

    /// Starts the provider and names it in the home's settings: each request is answered with
    /// the pieces `answer` gives for it, streamed `pause` apart, then the end of the stream.
    void startProvider(std::function<std::vector<std::string>(const HttpServer::Request&)> answer,
                       std::chrono::milliseconds pause = {}) {
        server = std::make_unique<HttpServer>([answer = std::move(answer), pause](const HttpServer::Request& request) {
            HttpServer::Response response;
            response.headers = {{"Content-Type", "text/event-stream"}};
            response.sendLength = false;
            for (const auto& piece : answer(request)) response.chunks.push_back(sse(piece));
            response.chunks.push_back("data: [DONE]\n\n");
            response.chunkPause = pause;
            return response;
        });
        home.write("config/tovra/settings.json", customProvider(*server).dump());
    }
    /// The same `pieces` for every request.
    void startProvider(std::vector<std::string> pieces, std::chrono::milliseconds pause = {}) {
        startProvider([pieces = std::move(pieces)](const HttpServer::Request&) { return pieces; }, pause);
    }

    const std::string xdotool = TOVRA_XDOTOOL;
    TempDir home;
    std::unique_ptr<HttpServer> server;
};

/// Selects the whole note in `window`, seen on the clipboard as text starting with `start`: a
/// busy page can still take the click after the keys, so the click and the keys are done again
/// until the copy holds the note.
inline bool selectWholeNote(const std::string& window, const std::string& start) {
    const std::string xdotool = TOVRA_XDOTOOL;
    const auto copied = [] { return shellOutput("xclip -selection clipboard -o 2>/dev/null"); };
    for (int attempt = 0; attempt < 5; ++attempt) {
        shellOutput("printf nothing | xclip -selection clipboard >/dev/null 2>&1");
        // The keyboard to the window, whose page has the focus since it was revealed. Not a
        // click: the engine holds a mouse event until the page answered the one before, so on
        // a busy machine a click could land after the keys and undo the selection.
        shellOutput(xdotool + " windowfocus --sync " + window);
        shellOutput(xdotool + " key --delay 50 ctrl+a ctrl+c");
        // Only bounds this attempt: a copy that did not come is tried again.
        if (waitFor([&] { return copied().starts_with(start); }, std::chrono::seconds(10))) return true;
    }
    ADD_FAILURE() << "the clipboard held: " << copied();
    return false;
}

/// The keyboard of the real program through xdotool: keys, and keys that open a window.
struct Keyboard {
    std::string xdotool = TOVRA_XDOTOOL;

    void key(const std::string& keys) const { shellOutput(xdotool + " key --delay 50 " + keys); }
    std::vector<std::string> shown() const { return nonEmptyLines(shellOutput(xdotool + " search --onlyvisible --name ''")); }
    /// Waits for a window that is not among `before`.
    bool appeared(const std::vector<std::string>& before, std::chrono::seconds limit = std::chrono::seconds(60)) const {
        return waitFor(
            [&] {
                const auto now = shown();
                return std::any_of(now.begin(), now.end(),
                                   [&](const std::string& id) { return std::find(before.begin(), before.end(), id) == before.end(); });
            },
            limit);
    }
    /// Types `keys` and waits for a window that was not on show before.
    bool opening(const std::string& keys) const {
        const auto before = shown();
        key(keys);
        return appeared(before);
    }
    /// Types `text` as xdotool types, a key every few milliseconds.
    void type(const std::string& text) const { shellOutput(xdotool + " type '" + text + "'"); }
    /// Chooses the item `downs` rows below Show AI Actions in Edit ▸ AI Actions of `window`,
    /// then types `typed` and the keys `then` into its dialog, until `chosen` holds. A submenu
    /// that has just opened may drop keys: an attempt that chose nothing, or another item, is
    /// closed and made again.
    bool aiMenuItem(const std::string& window, int downs, const std::string& then, const std::function<bool()>& chosen,
                    const std::string& typed = {}) const {
        // The pointer away from where the menus open: an item under it would take the selection.
        shellOutput(xdotool + " mousemove --sync 1200 1000");
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Without a window manager a closed dialog leaves the keyboard nowhere.
            shellOutput(xdotool + " windowfocus --sync " + window);
            const auto start = shown();
            // F10 opens the first menu; Edit is the third; AI Actions its last item.
            const bool opened = opening("F10") && opening("Right") && opening("Right");
            if (opened) key("Up");
            if (!opened || !opening("Return")) {
                key("Escape Escape Escape");
                continue;
            }
            std::string keys;
            for (int i = 0; i < downs; ++i) keys += "Down ";
            const auto before = shown();
            key(keys + "Return");
            // The item's dialog, when it has one, takes `then`.
            if (!then.empty() && appeared(before, std::chrono::seconds(30))) {
                if (!typed.empty()) type(typed);
                key(then);
            }
            // Only bounds this attempt; a busy machine may take long to start the run.
            if (waitFor(chosen, std::chrono::seconds(30))) return true;
            key("Escape Escape Escape Escape");
            // The menus and any sheet gone before the next attempt.
            waitFor([&] { return shown().size() <= start.size(); }, std::chrono::seconds(20));
        }
        return false;
    }
};

/// Chooses Proofread in Edit ▸ AI Actions over the whole note, waits for the streamed answer
/// to grow and end, takes it with Return and saves.
inline void proofread(Program& app, const std::filesystem::path& note) {
    const std::string xdotool = TOVRA_XDOTOOL;
    ASSERT_TRUE(app.waitForLog("window revealed: Note.md")) << app.log();
    const auto windows = nonEmptyLines(shellOutput(xdotool + " search --name '^Note.md$'"));
    ASSERT_EQ(windows.size(), 1u) << app.log();
    const auto& window = windows.front();
    const Keyboard keyboard;
    const auto key = [&](const std::string& keys) { keyboard.key(keys); };

    // The pointer away from where the menus open: an item under it would take the focus.
    shellOutput(xdotool + " mousemove --sync 1200 1000");
    ASSERT_TRUE(selectWholeNote(window, "Teh quik brwn fox.")) << app.log();
    // Proofread: the first action after Show AI Actions, Review Whole Document… and Translate
    // Document…. The window reports the action chosen as the menu goes.
    ASSERT_TRUE(keyboard.aiMenuItem(window, 3, "", [&] { return app.logs("ai action chosen: "); })) << app.log();
    ASSERT_TRUE(app.logs("ai action chosen: Proofread")) << app.log();

    // The proposal grows while the answer streams, then the answer is ready.
    ASSERT_TRUE(app.waitForLog("announce (priority 90): Suggestion ready")) << app.log();
    const auto log = app.log();
    const std::regex partial("ai run \\d+: partial of (\\d+) bytes");
    std::vector<int> sizes;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), partial); it != std::sregex_iterator(); ++it)
        sizes.push_back(std::stoi((*it)[1]));
    ASSERT_GE(sizes.size(), 2u) << log;
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()) && sizes.front() < sizes.back()) << log;

    // The chosen item closed the menus and gave the page the keys back: an Escape there would
    // turn the proposal down. Return takes it.
    shellOutput(xdotool + " mousemove --sync --window " + window + " 500 300 click 1");
    key("Return ctrl+s");
    EXPECT_TRUE(waitFor([&] { return fileText(note).starts_with("The quick brown fox."); })) << fileText(note) << app.log();

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
    EXPECT_EQ(app.log().find("CRITICAL"), std::string::npos) << app.log();
}

}  // namespace tovra::test

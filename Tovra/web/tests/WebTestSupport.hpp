// WebTestSupport.hpp - real WebKitGTK views in tests: GTK set up once, waiting on conditions by
// turning the main loop until a deadline, scripts run in a page, private temporary folders.
#pragma once

#include <gtk/gtk.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "web/BridgeHandler.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"
#include "web/WebViewOwner.hpp"

#include "testing/ChildProcess.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"

namespace tovra::test {

using nlohmann::json;
using namespace std::chrono_literals;

inline void ensureGtk() {
    static const bool done = [] {
        gtk_init();
        return true;
    }();
    (void)done;
}

/// Becomes true when the object it watches is finalised.
class FinalizeWatch {
public:
    explicit FinalizeWatch(gpointer object) : flag_(std::make_shared<bool>(false)) {
        g_object_weak_ref(G_OBJECT(object), [](gpointer data, GObject*) { *static_cast<bool*>(data) = true; },
                          flag_.get());
    }
    bool finalized() const { return *flag_; }

private:
    std::shared_ptr<bool> flag_;  // outlives the object only while the test holds the watch
};

/// What a script in a page came to: its value as JSON (null for undefined), or the error text.
struct ScriptOutcome {
    bool finished = false;
    std::optional<json> value;
    std::string error;
};

/// Runs `body` as an async function in the page, with string arguments, and waits for it, at
/// most `limit`.
inline ScriptOutcome runScript(WebKitWebView* view, const std::string& body,
                               const std::vector<std::pair<std::string, std::string>>& arguments = {},
                               std::chrono::milliseconds limit = kEventLimit) {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    for (const auto& [name, value] : arguments) g_variant_dict_insert(&dict, name.c_str(), "s", value.c_str());
    ScriptOutcome outcome;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, g_variant_dict_end(&dict), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto& out = *static_cast<ScriptOutcome*>(data);
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (error) {
                out.error = error->message;
                g_error_free(error);
            } else {
                char* text = jsc_value_to_json(value, 0);
                out.value = text ? json::parse(text) : json();
                g_free(text);
                g_object_unref(value);
            }
            out.finished = true;
        },
        &outcome);
    EXPECT_TRUE(pumpUntil([&] { return outcome.finished; }, limit)) << "script never finished: " << body;
    return outcome;
}

/// Posts `body` to the application from the page, as the page would, and returns how the
/// post ended: {"reply": value} (no "reply" for undefined) or {"rejected": text}.
inline json postFromPage(WebKitWebView* view, const json& body) {
    const auto outcome = runScript(view,
                                   "try {"
                                   "  return {resolved: true, reply: await window.webkit.messageHandlers.tovra"
                                   "    .postMessage(JSON.parse(b))};"
                                   "} catch (e) { return {rejected: String(e && e.message || e)}; }",
                                   {{"b", body.dump()}});
    EXPECT_TRUE(outcome.error.empty()) << outcome.error;
    return outcome.value.value_or(json());
}

/// The web content processes under this test. WebKit starts them inside bubblewrap, so they
/// are further down than its children.
inline std::set<pid_t> webProcesses() {
    std::multimap<pid_t, pid_t> children;
    std::map<pid_t, std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > line.size()) continue;
        const pid_t pid = std::stoi(name);
        names[pid] = line.substr(open + 1, close - open - 1);
        // "pid (comm) state ppid ..."
        children.emplace(std::stoi(line.substr(close + 4)), pid);
    }
    std::set<pid_t> found;
    std::vector<pid_t> queue{::getpid()};
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            queue.push_back(it->second);
            if (names[it->second] == "WebKitWebProces" && alive(it->second)) found.insert(it->second);
        }
    }
    return found;
}

/// Ends every web content process under the test from outside, as a crash would.
inline std::set<pid_t> killWebProcesses() {
    const auto pids = webProcesses();
    for (const pid_t pid : pids) ::kill(pid, SIGKILL);
    return pids;
}

/// A window as the web host sees it, with its fields open to the test.
class FakeOwner : public WebViewOwner {
public:
    const EditorWebView* web = nullptr;
    std::optional<std::int64_t> docId = 7;
    std::int64_t gen = 1;
    std::vector<std::string> handled;
    std::vector<json> payloads;  // of the handled messages, in order
    bool holdReplies = false;    // keep the answers in `held` until the test releases them
    std::vector<std::function<void()>> held;
    int died = 0;

    const EditorWebView* installedWeb() const override { return web; }
    std::optional<std::int64_t> documentId() const override { return docId; }
    std::int64_t generation() const override { return gen; }
    /// Registers `kind` with `bridge` as a kind that fake windows handle: each message is noted
    /// by the window it is for and answered {handled: kind}.
    static void handleOn(BridgeHandler& bridge, FromPageKind kind) {
        bridge.registerKind(kind, BridgeHandler::Attachment::required, [](const BridgeMessage& message) {
            static_cast<FakeOwner&>(*message.controller).handle(message);
        });
    }
    void handle(const BridgeMessage& message) {
        handled.push_back(message.kind);
        payloads.push_back(message.payload);
        auto answer = [reply = message.reply, kind = message.kind] { reply(json{{"handled", kind}}); };
        if (holdReplies) {
            held.push_back(std::move(answer));
        } else {
            answer();
        }
    }
    void webContentDied(EditorWebView&) override { ++died; }
};

}  // namespace tovra::test

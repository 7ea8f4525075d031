// AITestSupport.hpp - what the AI tests record: log lines of any thread, and a request's
// partial texts and results; and a home of their own for the command-line assistants.
#pragma once

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ai/AIClient.hpp"
#include "ai/AILocal.hpp"

namespace tovra::test {

/// Every log line of the application's domain, from any thread.
struct LogCapture {
    LogCapture() {
        previous = g_log_set_default_handler(
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
                auto& capture = *static_cast<LogCapture*>(self);
                std::lock_guard lock(capture.mutex);
                capture.lines.emplace_back(message);
            },
            this);
    }
    ~LogCapture() { g_log_set_default_handler(previous, nullptr); }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
    GLogFunc previous;
};

/// What one request delivered.
struct Outcome {
    std::vector<std::string> partials;
    std::vector<AIResult> results;
    bool offMain = false;
    /// The callbacks that record into this outcome, noting any call off the calling thread.
    std::function<void(const std::string&)> partialRecorder() {
        return [this, main = std::this_thread::get_id()](const std::string& text) {
            offMain |= std::this_thread::get_id() != main;
            partials.push_back(text);
        };
    }
    std::function<void(AIResult)> resultRecorder() {
        return [this, main = std::this_thread::get_id()](AIResult result) {
            offMain |= std::this_thread::get_id() != main;
            results.push_back(std::move(result));
        };
    }
    const AIProvider::Reply* reply() const { return results.empty() ? nullptr : std::get_if<AIProvider::Reply>(&results[0]); }
    const AIProvider::Failure* failure() const {
        return results.empty() ? nullptr : std::get_if<AIProvider::Failure>(&results[0]);
    }
};

/// A computer of their own for the command-line assistants, below `root`: a home, a folder of
/// programs first on PATH, a working folder, and the login shell's path, for the test to write.
struct AssistantsHome {
    explicit AssistantsHome(const std::filesystem::path& root)
        : home(root / "home"), bin(root / "bin"), work(root / "work"), shell(root / "shell") {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(bin);
        ::mkdir(work.c_str(), 0700);
    }

    /// The options of an AILocal that runs the assistants here, with no servers of its own.
    AILocal::Options options() const {
        AILocal::Options o;
        o.folder = work;
        o.home = home.string();
        o.processEnvironment = AILocal::Environment{
            {"PATH", bin.string() + ":/usr/bin:/bin"}, {"HOME", home.string()}, {"SHELL", shell.string()}};
        o.servers = std::map<std::string, std::string>{};
        return o;
    }

    const std::filesystem::path home;
    const std::filesystem::path bin;
    const std::filesystem::path work;
    const std::filesystem::path shell;
};

/// An AILocal on `main` with `options` that lists a server's models through `client`.
inline std::unique_ptr<AILocal> localOver(const MainQueue& main, AIClient& client, AILocal::Options options) {
    return std::make_unique<AILocal>(
        main,
        [&client](const AIProvider::Preset& preset, const std::string& base, double seconds,
                  std::function<void(AIClient::ModelsResult)> done) {
            client.models(preset, base, "", seconds, std::move(done));
        },
        std::move(options));
}

}  // namespace tovra::test

// AITestSupport.hpp - what the AI tests record: log lines of any thread, and a request's
// partial texts and results.
#pragma once

#include <glib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "ai/AIClient.hpp"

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

}  // namespace tovra::test

// DiagramHost.hpp - draws the pages' diagrams in one hidden web view, one job at a time, each
// within a time limit; the view runs in the web process of a page that asked, is rebuilt after
// a time-out or when its process ends, and let go after a quiet minute.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Scheduler.hpp"
#include "web/EditorWebView.hpp"
#include "web/WebLimits.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tovra {

/// One diagram to draw. `reply` is called exactly once with the drawing page's dictionary or
/// {error: text}.
struct DiagramJob {
    std::string src;
    bool dark = false;
    std::function<void(nlohmann::json)> reply;
    /// The editor page that asked, whose web process a new drawing page joins; none: a process
    /// of its own.
    std::weak_ptr<EditorWebView> asker = {};
};

class DiagramHost : public std::enable_shared_from_this<DiagramHost> {
    struct Passkey {};

public:
    struct Config {
        WebKitWebContext* context = nullptr;  // must answer the "app:" scheme; referenced
        WebLimits limits = {};
        std::shared_ptr<Scheduler> scheduler;  // none: timers on the default main context
    };

    static std::shared_ptr<DiagramHost> create(Config config);

    DiagramHost(Passkey, Config config);
    ~DiagramHost();
    DiagramHost(const DiagramHost&) = delete;
    DiagramHost& operator=(const DiagramHost&) = delete;

    /// Queues a job behind the waiting ones and starts the next job when possible.
    void enqueue(DiagramJob job);

    /// The hidden view, or null before the first job, after it was dropped and after a quiet
    /// spell.
    WebKitWebView* webView() const noexcept { return web_; }
    bool loaded() const noexcept { return loaded_; }
    bool busy() const noexcept { return busy_; }
    /// Whether the hidden view runs in the web process of an editor page.
    bool sharesProcess() const noexcept { return web_ && shared_; }
    std::size_t waiting() const noexcept { return queue_.size(); }

private:
    struct Running;

    void pump();
    void makeView();
    void dropView();
    void finish(const std::shared_ptr<Running>& job, nlohmann::json result);
    void didFinishLoad(WebKitWebView* view);
    void didFailLoad(WebKitWebView* view, const std::string& message);
    void processEnded(WebKitWebView* view);

    Config config_;
    WebKitWebView* web_ = nullptr;  // one strong reference while set
    bool loaded_ = false;
    bool fresh_ = false;  // no job has run in web_ yet
    bool busy_ = false;
    bool shared_ = false;  // web_ runs in the process of an editor page
    bool awaitAsker_ = false;  // no view until a job comes: a shared process ended
    std::weak_ptr<EditorWebView> peer_;  // the latest page that asked
    std::deque<DiagramJob> queue_;
    ScopedTimer timeout_;
    ScopedTimer idle_;
};

}  // namespace tovra

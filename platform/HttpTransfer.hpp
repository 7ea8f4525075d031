// HttpTransfer.hpp - HTTP(S) transfers on one worker thread that drives a libcurl multi
// handle: transfers overlap, their callbacks run one at a time on that thread.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

/// One request. Nothing is remembered between requests: no cookies, no credentials, no netrc,
/// no redirects followed (a redirect is a response like any other), and no proxy unless asked.
struct HttpRequest {
    std::string url;
    /// "GET" unless a body is given, then "POST".
    std::optional<std::string> body;
    std::vector<std::string> headers;  // "Name: value"
    /// CURLOPT_RESOLVE entries ("host:port:address[,address]"): the addresses to use for a
    /// name, so that what was checked is what is reached.
    std::vector<std::string> resolve;
    /// Asked for every address a connection is about to be opened to (each attempt, each
    /// address of a name); false refuses it and the socket is never made. Worker thread.
    std::function<bool(const sockaddr*)> allowConnect;
    /// Through the user's proxy: the desktop's (GIO's resolver, asked on the worker thread), else
    /// the environment's (http_proxy, https_proxy, all_proxy, no_proxy). Never together with
    /// allowConnect, which would then check the proxy's address, not the server's.
    bool systemProxy = false;
    /// Only these schemes, comma-separated.
    std::string protocols = "http,https";
    /// Decoded bodies: a compressed response is counted and limited by what it inflates to.
    bool decode = true;
    std::chrono::milliseconds connectTimeout{30000};
    /// A transfer that moves no byte for this long fails.
    std::chrono::milliseconds idleLimit{60000};
    /// The whole transfer; zero for none.
    std::chrono::milliseconds totalLimit{0};
    /// How many bytes one read may bring (onData's largest chunk); zero: libcurl's 16 KiB.
    std::size_t receiveBuffer = 0;
    /// Only for tests against a local server with its own certificate.
    std::string caFile;
    /// Set from any thread, then wake(): the worker drops the transfer (its connection closes)
    /// and onDone runs with `stopped`; no other callback runs after that.
    std::shared_ptr<std::atomic<bool>> stop;
};

/// The head of a response, complete when onHead runs.
struct HttpHead {
    long status = 0;
    /// The Content-Type header as sent (parameters and letter case included); empty if none.
    std::string contentType;
    /// The announced length of the body, if any.
    std::optional<std::int64_t> contentLength;
    /// The Location header as sent; empty if none.
    std::string location;
    /// The Retry-After header as sent, if any.
    std::optional<std::string> retryAfter;
};

/// The parts of an address that a download decides on.
struct HttpUrl {
    std::string scheme;  // lower case
    std::string host;    // lower case; an IPv6 address without its brackets
    int port = 0;        // the scheme's default when none is given
    std::string path;    // as sent, still percent-encoded
    bool numericHost = false;
};

/// The parts of `url`; none when it is no absolute address libcurl can read.
std::optional<HttpUrl> parseHttpUrl(std::string_view url);

/// How a transfer ended.
struct HttpOutcome {
    HttpHead head;
    /// True when a callback stopped the transfer.
    bool stopped = false;
    /// The transfer's error in words (empty: it completed).
    std::string error;
    /// The address the connection reached, numeric; empty when none was made.
    std::string connectedAddress;
    /// The absolute address a redirect response points to; empty for other responses.
    std::string redirect;

    bool completed() const noexcept { return error.empty() && !stopped; }
};

/// Callbacks of one transfer, all on the worker thread. Returning false from onHead or onData
/// stops the transfer; onDone always runs, once.
struct HttpHandler {
    std::function<bool(const HttpHead&)> onHead;
    std::function<bool(std::string_view)> onData;
    std::function<void(HttpOutcome)> onDone;
    /// After onData ran, once the worker has read all that had arrived for now and is about to
    /// wait: a reader can act on a burst of chunks at once rather than on each one.
    std::function<void()> onPause;
};

/// One per process, shared by every feature that downloads or posts.
class HttpTransfer {
public:
    HttpTransfer();
    /// Stops the running transfers (their onDone runs with an error) and the thread.
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    /// Starts `request` and returns at once. Safe from any thread, the worker's included.
    void start(HttpRequest request, HttpHandler handler);
    /// Makes the worker look at the requests' stop flags now.
    void wake();
    /// True when called from the worker thread.
    bool onWorker() const noexcept;

    /// Runs `request` on the calling thread's own handle and returns when it ends: for
    /// workers that already run off the main thread (the uploaders).
    static HttpOutcome perform(const HttpRequest& request, std::string& body);

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace tovra

// HttpServer.hpp - a scripted HTTP/1.1 server on a loopback address for tests: each request is
// answered by the test's own function, one connection at a time, and every request is kept.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tovra::test {

class HttpServer {
public:
    struct Request {
        std::string method;
        std::string target;  // the path and query as sent
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        /// The first header of that name (any case), or empty.
        std::string header(const std::string& name) const {
            for (const auto& [key, value] : headers)
                if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
            return {};
        }
    };
    struct Response {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        /// Sent as Content-Length instead of the body's size.
        std::optional<std::uint64_t> announcedLength;
        /// Send the head and the body, then keep the connection open, silent, until the server
        /// stops: a stalled transfer.
        bool stall = false;
        /// False: no Content-Length, the body ends when the connection closes.
        bool sendLength = true;
        /// Sent after the body, one write each, `chunkPause` apart: a streamed answer.
        std::vector<std::string> chunks;
        std::chrono::milliseconds chunkPause{0};
    };
    using Route = std::function<Response(const Request&)>;

    /// Listens on `address` (numeric, IPv4 or IPv6) and `port` (0: a free one) and answers with
    /// `route`.
    explicit HttpServer(Route route, const std::string& address = "127.0.0.1", std::uint16_t port = 0)
        : route_(std::move(route)) {
        const bool v6 = address.find(':') != std::string::npos;
        listener_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage any{};
        socklen_t size = 0;
        bool parsed = false;
        if (v6) {
            auto& in = reinterpret_cast<sockaddr_in6&>(any);
            in.sin6_family = AF_INET6;
            in.sin6_port = htons(port);
            parsed = ::inet_pton(AF_INET6, address.c_str(), &in.sin6_addr) == 1;
            size = sizeof in;
        } else {
            auto& in = reinterpret_cast<sockaddr_in&>(any);
            in.sin_family = AF_INET;
            in.sin_port = htons(port);
            parsed = ::inet_pton(AF_INET, address.c_str(), &in.sin_addr) == 1;
            size = sizeof in;
        }
        if (!parsed || ::bind(listener_, reinterpret_cast<sockaddr*>(&any), size) != 0 || ::listen(listener_, 16) != 0) {
            ::close(listener_);
            throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
        }
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&any), &size);
        port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(any).sin6_port : reinterpret_cast<sockaddr_in&>(any).sin_port);
        address_ = v6 ? "[" + address + "]" : address;
        if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpServer() {
        stopping_ = true;
        (void)!::write(wake_[1], "x", 1);
        thread_.join();
        for (auto& worker : workers_) worker.join();
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const { return port_; }
    /// "http://address:port" followed by `path`.
    std::string url(const std::string& path = "/") const {
        return "http://" + address_ + ":" + std::to_string(port_) + path;
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::size_t requestCount() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    /// Answers each connection on a thread of its own from now on, so that a route that waits
    /// holds only its own request; the route is then called on several threads at once.
    void answerInParallel() { parallel_ = true; }
    /// How many stalled answers ended because the client closed the connection.
    std::size_t closedByClient() const { return closedByClient_; }

private:
    /// Waits until `fd` is readable or the server stops; false when it stops.
    bool waitReadable(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (!stopping_) {
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return false;
            if (fds[0].revents) return true;
        }
        return false;
    }

    void serve() {
        while (waitReadable(listener_)) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            if (parallel_) {
                workers_.emplace_back([this, connection] {
                    answer(connection);
                    ::close(connection);
                });
                continue;
            }
            answer(connection);
            ::close(connection);
        }
    }

    static void sendAll(int fd, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;  // the client went away: its right
            sent += std::size_t(n);
        }
    }

    void answer(int fd) {
        std::string data;
        char buffer[65536];
        std::size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (!waitReadable(fd)) return;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            data.append(buffer, std::size_t(n));
        }
        Request request;
        const std::string head = data.substr(0, headEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto space = first.find(' ');
        request.method = first.substr(0, space);
        request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
        while (lineEnd != std::string::npos && lineEnd < head.size()) {
            const auto next = head.find("\r\n", lineEnd + 2);
            const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                const auto value = line.find_first_not_of(' ', colon + 1);
                request.headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
            }
            lineEnd = next;
        }
        const std::string length = request.header("Content-Length");
        const std::size_t wanted = length.empty() ? 0 : std::stoull(length);
        request.body = data.substr(headEnd + 4);
        while (request.body.size() < wanted) {
            if (!waitReadable(fd)) return;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.body.append(buffer, std::size_t(n));
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        const Response response = route_(request);
        std::string out = "HTTP/1.1 " + std::to_string(response.status) + " Scripted\r\nConnection: close\r\n";
        for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
        const bool bodiless = response.status == 204 || response.status == 304;
        if (!bodiless && response.sendLength)
            out += "Content-Length: " + std::to_string(response.announcedLength.value_or(response.body.size())) + "\r\n";
        out += "\r\n";
        sendAll(fd, out);
        if (!bodiless && request.method != "HEAD") sendAll(fd, response.body);
        for (const auto& chunk : response.chunks) {
            if (response.chunkPause.count() > 0) std::this_thread::sleep_for(response.chunkPause);
            sendAll(fd, chunk);
        }
        // Until the client gives up or the server stops.
        if (response.stall && waitReadable(fd)) {
            char probe;
            if (::recv(fd, &probe, 1, 0) <= 0) ++closedByClient_;
        }
        ::shutdown(fd, SHUT_WR);
    }

    Route route_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::string address_;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> parallel_ = false;
    std::vector<std::thread> workers_;  // the serving thread's own until it ends
    std::atomic<std::size_t> closedByClient_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace tovra::test

// HttpTransfer.cpp - libcurl easy handles under one multi handle on one thread.
#include "platform/HttpTransfer.hpp"

#include <curl/curl.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/CHandle.hpp"
#include "platform/CurlLibrary.hpp"
#include "platform/SystemProxy.hpp"

namespace tovra {
namespace {

// Handles exist only once the library does.
void releaseEasy(CURL* easy) { CurlLibrary::get()->easy_cleanup(easy); }
void releaseList(curl_slist* list) { CurlLibrary::get()->slist_free_all(list); }
void releaseMulti(CURLM* multi) { CurlLibrary::get()->multi_cleanup(multi); }
void releaseUrl(CURLU* url) { CurlLibrary::get()->url_cleanup(url); }

using CurlEasy = CHandle<CURL, releaseEasy>;
using CurlList = CHandle<curl_slist, releaseList>;
using CurlMulti = CHandle<CURLM, releaseMulti>;
using CurlUrl = CHandle<CURLU, releaseUrl>;

constexpr const char* kNoLibrary = "libcurl is missing";

/// The calling thread's heap is new, and each page of it would fault on its own as libcurl makes
/// its handles and connection and as the first response is read into its buffer, which on some
/// machines costs more than that work itself. Its first pages are mapped in one call instead,
/// then handed back to the heap, which keeps them for what comes.
void mapHeapAhead() {
    // Below the size the allocator maps apart, so the pieces come from the heap.
    constexpr std::size_t kPiece = 64 * 1024;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    void* const pieces[] = {std::malloc(kPiece), std::malloc(kPiece)};
    for (void* piece : pieces) {
        if (!piece) continue;
        const auto begin = reinterpret_cast<std::uintptr_t>(piece) & ~(page - 1);
        const auto end = (reinterpret_cast<std::uintptr_t>(piece) + kPiece + page - 1) & ~(page - 1);
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
    }
    // The later piece first: each then joins the heap's free end.
    std::free(pieces[1]);
    std::free(pieces[0]);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

/// One transfer: its request, callbacks and what is known of the response so far.
struct Transfer {
    HttpRequest request;
    HttpHandler handler;
    CurlEasy easy;
    CurlList headers;
    CurlList resolve;
    HttpHead head;
    // The head under construction: a new status line starts a new one (interim responses).
    HttpHead partial;
    bool headDone = false;
    bool stopped = false;
    bool unpaused = false;  // onData ran since the last onPause
    std::string* sink = nullptr;  // perform(): the body goes here when there is no onData
    char errorText[CURL_ERROR_SIZE] = {};

    static std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            t.partial = {};
            long status = 0;
            const auto space = line.find(' ');
            if (space != std::string_view::npos) {
                const auto digits = line.substr(space + 1, 3);
                std::from_chars(digits.data(), digits.data() + digits.size(), status);
            }
            t.partial.status = status;
            return line.size();
        }
        if (trimmed(line).empty()) {
            // Interim responses (100 Continue and the like) are not the response.
            if (t.partial.status >= 200 && !t.headDone) {
                t.head = t.partial;
                t.headDone = true;
                if (t.handler.onHead && !t.handler.onHead(t.head)) {
                    t.stopped = true;
                    return 0;
                }
            }
            return line.size();
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return line.size();
        const auto name = line.substr(0, colon);
        const auto value = trimmed(line.substr(colon + 1));
        if (name.size() == 12 && strncasecmp(name.data(), "content-type", 12) == 0) {
            t.partial.contentType = value;
        } else if (name.size() == 14 && strncasecmp(name.data(), "content-length", 14) == 0) {
            std::int64_t length = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (error == std::errc() && end == value.data() + value.size() && length >= 0) t.partial.contentLength = length;
        } else if (name.size() == 8 && strncasecmp(name.data(), "location", 8) == 0) {
            t.partial.location = value;
        } else if (name.size() == 11 && strncasecmp(name.data(), "retry-after", 11) == 0) {
            t.partial.retryAfter = value;
        }
        return line.size();
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const std::string_view chunk(data, size * count);
        if (t.handler.onData) {
            if (!t.handler.onData(chunk)) {
                t.stopped = true;
                return 0;
            }
            t.unpaused = true;
        } else if (t.sink) {
            t.sink->append(chunk);
        }
        return chunk.size();
    }

    static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) {
        auto& t = *static_cast<Transfer*>(self);
        if (t.request.allowConnect && !t.request.allowConnect(&address->addr)) return CURL_SOCKET_BAD;
        // Close-on-exec: programs started meanwhile must not inherit our connections.
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }

    /// Sets every option of the request; false when libcurl refuses one.
    bool configure() {
        const CurlLibrary* curl = CurlLibrary::get();
        if (!curl) return false;
        easy.reset(curl->easy_init());
        if (!easy) return false;
        CURL* e = easy.get();
        bool ok = true;
        const auto set = [&](CURLoption option, auto value) { ok = ok && curl->easy_setopt(e, option, value) == CURLE_OK; };
        set(CURLOPT_URL, request.url.c_str());
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
        set(CURLOPT_REDIR_PROTOCOLS_STR, request.protocols.c_str());
        set(CURLOPT_FOLLOWLOCATION, 0L);
        if (!request.systemProxy) {
            // An environment proxy would get the request, and be the address we connect to.
            set(CURLOPT_PROXY, "");
            set(CURLOPT_NOPROXY, "*");
        }
        set(CURLOPT_NETRC, long(CURL_NETRC_IGNORED));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!request.caFile.empty()) set(CURLOPT_CAINFO, request.caFile.c_str());
        if (request.decode) set(CURLOPT_ACCEPT_ENCODING, "");
        set(CURLOPT_USERAGENT, "Tovra");
        set(CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeout.count()));
        // libcurl counts idle time in whole seconds.
        const long idleSeconds = std::max<long>(1, long((request.idleLimit.count() + 999) / 1000));
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, idleSeconds);
        if (request.totalLimit.count() > 0) set(CURLOPT_TIMEOUT_MS, long(request.totalLimit.count()));
        if (request.receiveBuffer > 0) set(CURLOPT_BUFFERSIZE, long(request.receiveBuffer));
        for (const auto& header : request.headers) {
            curl_slist* grown = curl->slist_append(headers.get(), header.c_str());
            if (!grown) return false;
            (void)headers.release();
            headers.reset(grown);
        }
        if (headers) set(CURLOPT_HTTPHEADER, headers.get());
        for (const auto& entry : request.resolve) {
            curl_slist* grown = curl->slist_append(resolve.get(), entry.c_str());
            if (!grown) return false;
            (void)resolve.release();
            resolve.reset(grown);
        }
        if (resolve) set(CURLOPT_RESOLVE, resolve.get());
        if (request.body) {
            set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
            set(CURLOPT_COPYPOSTFIELDS, request.body->c_str());
        }
        set(CURLOPT_ERRORBUFFER, errorText);
        set(CURLOPT_HEADERFUNCTION, &Transfer::onHeaderLine);
        set(CURLOPT_HEADERDATA, static_cast<void*>(this));
        set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
        set(CURLOPT_WRITEDATA, static_cast<void*>(this));
        set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
        set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
        set(CURLOPT_PRIVATE, static_cast<void*>(this));
        return ok;
    }

    /// The desktop's proxy, when it names one; otherwise libcurl reads the environment's.
    /// Off the main thread: the resolver may read a proxy script.
    void useDesktopProxy() {
        if (!request.systemProxy) return;
        const std::string proxy = desktopProxy(request.url);
        if (!proxy.empty()) CurlLibrary::get()->easy_setopt(easy.get(), CURLOPT_PROXY, proxy.c_str());
    }

    HttpOutcome outcome(CURLcode result) {
        HttpOutcome out;
        out.head = head;
        out.stopped = stopped;
        const CurlLibrary* curl = CurlLibrary::get();
        if (result != CURLE_OK && !stopped)
            out.error = errorText[0] ? errorText : curl ? curl->easy_strerror(result) : kNoLibrary;
        char* address = nullptr;
        if (easy && curl->easy_getinfo(easy.get(), CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address)
            out.connectedAddress = address;
        if (head.status >= 300 && head.status < 400 && !head.location.empty()) out.redirect = absolute(head.location);
        return out;
    }

    /// `target` resolved against the request's address; empty when it cannot be.
    std::string absolute(const std::string& target) const {
        // Only a transfer that ran asks, so the library is there.
        const CurlLibrary& curl = *CurlLibrary::get();
        CurlUrl url(curl.url());
        std::string out;
        char* text = nullptr;
        if (url && curl.url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0) == CURLUE_OK &&
            curl.url_set(url.get(), CURLUPART_URL, target.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl.url_get(url.get(), CURLUPART_URL, &text, 0) == CURLUE_OK) {
            out = text;
        }
        curl.free(text);
        return out;
    }
};

}  // namespace

std::optional<HttpUrl> parseHttpUrl(std::string_view text) {
    const CurlLibrary* curl = CurlLibrary::get();
    if (!curl) return std::nullopt;
    CurlUrl url(curl->url());
    const std::string copy(text);
    if (!url || curl->url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    const auto part = [&](CURLUPart which, unsigned flags = 0) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl->url_get(url.get(), which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
        std::string out(value);
        curl->free(value);
        return out;
    };
    HttpUrl out;
    out.scheme = part(CURLUPART_SCHEME).value_or("");
    out.host = part(CURLUPART_HOST).value_or("");
    out.path = part(CURLUPART_PATH).value_or("");
    const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (port) std::from_chars(port->data(), port->data() + port->size(), out.port);
    for (auto* text : {&out.scheme, &out.host})
        for (char& c : *text)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']') {
        out.host = out.host.substr(1, out.host.size() - 2);
        out.numericHost = true;
    } else {
        out.numericHost = !out.host.empty() && out.host.find_first_not_of("0123456789.") == std::string::npos;
    }
    return out;
}

struct HttpTransfer::Worker {
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> pending;
    bool stopping = false;
    // Made by the thread, under `mutex`; requests queued before it exists are taken as it starts.
    CurlMulti multi;
    std::vector<std::unique_ptr<Transfer>> running;
    std::thread thread;

    // Started by the first transfer, which opened the library.
    void run() {
        mapHeapAhead();
        const CurlLibrary& curl = *CurlLibrary::get();
        {
            std::lock_guard lock(mutex);
            multi.reset(curl.multi_init());
        }
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> added;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                added.swap(pending);
            }
            for (auto& transfer : added) {
                transfer->useDesktopProxy();
                if (curl.multi_add_handle(multi.get(), transfer->easy.get()) != CURLM_OK) {
                    finish(*transfer, CURLE_FAILED_INIT);
                    continue;
                }
                running.push_back(std::move(transfer));
            }
            int active = 0;
            curl.multi_perform(multi.get(), &active);
            int left = 0;
            while (CURLMsg* message = curl.multi_info_read(multi.get(), &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                CURL* easy = message->easy_handle;
                const CURLcode result = message->data.result;
                curl.multi_remove_handle(multi.get(), easy);
                auto it = std::find_if(running.begin(), running.end(), [&](const auto& t) { return t->easy.get() == easy; });
                if (it == running.end()) continue;
                std::unique_ptr<Transfer> done = std::move(*it);
                running.erase(it);
                finish(*done, result);
            }
            dropStopped();
            for (auto& transfer : running) {
                if (!transfer->unpaused) continue;
                transfer->unpaused = false;
                if (transfer->handler.onPause) transfer->handler.onPause();
            }
            curl.multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
            dropStopped();
        }
        for (auto& transfer : running) curl.multi_remove_handle(multi.get(), transfer->easy.get());
        running.clear();
    }

    /// Transfers whose stop flag is set leave the multi handle, which closes their connection.
    void dropStopped() {
        for (auto it = running.begin(); it != running.end();) {
            Transfer& t = **it;
            if (!t.request.stop || !t.request.stop->load()) {
                ++it;
                continue;
            }
            CurlLibrary::get()->multi_remove_handle(multi.get(), t.easy.get());
            std::unique_ptr<Transfer> done = std::move(*it);
            it = running.erase(it);
            done->stopped = true;
            done->easy.reset();  // closes the connection before onDone runs
            finish(*done, CURLE_ABORTED_BY_CALLBACK);
        }
    }

    static void finish(Transfer& transfer, CURLcode result) {
        if (transfer.handler.onDone) transfer.handler.onDone(transfer.outcome(result));
    }
};

HttpTransfer::HttpTransfer() : worker_(std::make_unique<Worker>()) {}

HttpTransfer::~HttpTransfer() {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopping = true;
    }
    wake();
    if (worker_->thread.joinable()) worker_->thread.join();
}

void HttpTransfer::wake() {
    CURLM* multi = nullptr;
    {
        std::lock_guard lock(worker_->mutex);
        multi = worker_->multi.get();
    }
    // Until the handle exists the thread has not yet looked at its requests.
    if (multi) CurlLibrary::get()->multi_wakeup(multi);
}

bool HttpTransfer::onWorker() const noexcept {
    std::lock_guard lock(worker_->mutex);
    return std::this_thread::get_id() == worker_->thread.get_id();
}

void HttpTransfer::start(HttpRequest request, HttpHandler handler) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->handler = std::move(handler);
    if (!transfer->configure()) {
        if (transfer->handler.onDone) transfer->handler.onDone(transfer->outcome(CURLE_FAILED_INIT));
        return;
    }
    {
        std::lock_guard lock(worker_->mutex);
        if (worker_->stopping) return;
        worker_->pending.push_back(std::move(transfer));
        // The thread comes with the first transfer; it takes what is pending as it starts.
        if (!worker_->thread.joinable()) {
            worker_->thread = std::thread([w = worker_.get()] { w->run(); });
            return;
        }
    }
    wake();
}

HttpOutcome HttpTransfer::perform(const HttpRequest& request, std::string& body) {
    Transfer transfer;
    transfer.request = request;
    transfer.sink = &body;
    if (!transfer.configure()) return transfer.outcome(CURLE_FAILED_INIT);
    transfer.useDesktopProxy();
    return transfer.outcome(CurlLibrary::get()->easy_perform(transfer.easy.get()));
}

}  // namespace tovra

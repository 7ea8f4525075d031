// The program that bench/ai-stream-vs-curl runs beside curl: a local server with one long
// streamed answer, and one request through the AI client to it.
//
//   tovra-ai-stream-bench serve        serves the answer on 127.0.0.1; prints "port P", then
//                                      runs until its standard input closes
//   tovra-ai-stream-bench send URL [N] sends N requests (default 1) to URL (a base address), one
//                                      after the other, each waiting for the whole answer;
//                                      prints "chars C partials P seconds S first F faults G
//                                      first-faults H": the last exchange's figures, the first
//                                      one's time, then the pages each first touched
//   tovra-ai-stream-bench load         opens libcurl and sets it up, as the first request
//                                      does, and nothing else: prints "seconds S faults F"
//   tovra-ai-stream-bench start        does nothing: the program's own start-up and exit
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "ai/AIClient.hpp"
#include "platform/Clock.hpp"
#include "platform/CurlLibrary.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "testing/HttpServer.hpp"
#include "testing/MemoryKeyStore.hpp"

using namespace tovra;

namespace {

/// 10,000 events of about 100 bytes each: a 1 MB answer.
std::string answer() {
    std::string body;
    const std::string words = "The quick brown fox jumps over the lazy dog, again and again, ";
    for (int i = 0; i < 10000; ++i) {
        nlohmann::json event = {{"choices", nlohmann::json::array({{{"delta", {{"content", words}}}}})}};
        body += "data: " + event.dump() + "\n\n";
    }
    return body + "data: [DONE]\n\n";
}

int serve() {
    const std::string body = answer();
    test::HttpServer server([&](const test::HttpServer::Request&) {
        test::HttpServer::Response r;
        r.headers = {{"Content-Type", "text/event-stream"}};
        r.sendLength = false;
        r.body = body;
        return r;
    });
    std::printf("port %u\n", unsigned(server.port()));
    std::fflush(stdout);
    char buffer[64];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

/// One exchange through `client`, timed from the send to the answer.
struct Timed {
    std::size_t chars = 0, partials = 0;
    double seconds = 0;
    long faults = 0;  // pages first touched meanwhile, by any of the process's threads
};

long faults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

Timed exchange(AIClient& client, const std::string& url) {
    AIProvider provider;
    provider.name = "bench";
    provider.kind = AIProvider::Kind::http(TovraCore::AiProtocol::openAi);
    provider.base = url;
    provider.model = "m";
    provider.local = true;
    bool finished = false;
    Timed out;
    const long faultsBefore = faults();
    const auto start = std::chrono::steady_clock::now();
    const auto run = client.send(
        provider, {{"user", "Hi"}}, std::nullopt, false, [] { return true; }, [&](const std::string&) { ++out.partials; },
        [&](AIResult result) {
            if (const auto* reply = std::get_if<AIProvider::Reply>(&result)) out.chars = reply->text.size();
            finished = true;
        });
    while (!finished) g_main_context_iteration(nullptr, TRUE);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.faults = faults() - faultsBefore;
    return out;
}

/// Exchanges in one client: the first also opens libcurl, with OpenSSL and the rest it brings,
/// and sets it up, as the application's first request does; a later one costs what every
/// further request costs, like curl's own time_total.
int send(const std::string& url, int count) {
    MainQueue main;
    GLibScheduler scheduler;
    SystemClock clock;
    test::MemoryKeyStore keys(main);
    AIClient client(keys, main, scheduler, clock);
    const Timed first = exchange(client, url);
    Timed last = first;
    for (int i = 1; i < count; ++i) {
        last = exchange(client, url);
        if (last.chars != first.chars) return 1;
    }
    std::printf("chars %zu partials %zu seconds %.6f first %.6f faults %ld first-faults %ld\n", last.chars, last.partials,
                last.seconds, first.seconds, last.faults, first.faults);
    return first.chars > 0 ? 0 : 1;
}

/// What the first request pays before it can send: the library's loading and global set-up,
/// which curl does as it starts.
int load() {
    const long faultsBefore = faults();
    const auto start = std::chrono::steady_clock::now();
    const bool opened = CurlLibrary::get() != nullptr;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds %.6f faults %ld\n", seconds, faults() - faultsBefore);
    return opened ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return serve();
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "send") == 0)
        return send(argv[2], argc == 4 ? std::max(1, std::atoi(argv[3])) : 1);
    if (argc == 2 && std::strcmp(argv[1], "load") == 0) return load();
    if (argc == 2 && std::strcmp(argv[1], "start") == 0) return 0;
    std::fprintf(stderr, "usage: tovra-ai-stream-bench serve | send URL [N] | load | start\n");
    return 2;
}

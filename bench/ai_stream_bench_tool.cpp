// The program that bench/ai-stream-vs-curl runs beside curl: a local server with one long
// streamed answer, and one request through the AI client to it.
//
//   tovra-ai-stream-bench serve        serves the answer on 127.0.0.1; prints "port P", then
//                                      runs until its standard input closes
//   tovra-ai-stream-bench send URL     sends one request to URL (a base address) and waits for
//                                      the whole answer; prints "chars N partials P seconds S"
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "ai/AIClient.hpp"
#include "platform/Clock.hpp"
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

int send(const std::string& url) {
    MainQueue main;
    GLibScheduler scheduler;
    SystemClock clock;
    test::MemoryKeyStore keys(main);
    AIClient client(keys, main, scheduler, clock);
    AIProvider provider;
    provider.name = "bench";
    provider.kind = AIProvider::Kind::http(TovraCore::AiProtocol::openAi);
    provider.base = url;
    provider.model = "m";
    provider.local = true;
    bool finished = false;
    std::size_t chars = 0, partials = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto run = client.send(
        provider, {{"user", "Hi"}}, std::nullopt, false, [] { return true; }, [&](const std::string&) { ++partials; },
        [&](AIResult result) {
            if (const auto* reply = std::get_if<AIProvider::Reply>(&result)) chars = reply->text.size();
            finished = true;
        });
    while (!finished) g_main_context_iteration(nullptr, TRUE);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("chars %zu partials %zu seconds %.6f\n", chars, partials, took.count());
    return chars > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return serve();
    if (argc == 3 && std::strcmp(argv[1], "send") == 0) return send(argv[2]);
    std::fprintf(stderr, "usage: tovra-ai-stream-bench serve | send URL\n");
    return 2;
}

// Streamed requests against local servers on 127.0.0.1 and ::1: partial text, endings, early
// refusals, the busy retry and the idle limit on a manual clock, cancelling, model lists.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "ai/AIClient.hpp"
#include "ai/tests/AITestSupport.hpp"
#include "document/Graphemes.hpp"
#include "testing/HttpServer.hpp"
#include "testing/MainLoop.hpp"
#include "testing/ManualMainLoop.hpp"
#include "testing/MemoryKeyStore.hpp"
#include "testing/TestEnv.hpp"

namespace tovra {
namespace {

using nlohmann::json;
using TovraCore::AiMessage;
using TovraCore::AiProtocol;
using test::HttpServer;
using Failure = AIProvider::Failure;
using namespace std::chrono_literals;

// One server-sent event: the empty line after the data is what ends it.
std::string sse(const std::string& data) { return "data: " + data + "\n\n"; }
// One piece of answer text in the OpenAI form. Going through the JSON library escapes quotes and
// line breaks in `text`.
std::string delta(const std::string& text) {
    return sse(json{{"choices", json::array({{{"delta", {{"content", text}}}}})}}.dump());
}
const std::string kDone = sse("[DONE]");
// The token counts come in an event of their own with no choices, so a reader must not expect a
// first choice in every event.
const std::string kUsage = sse(R"({"choices":[],"usage":{"prompt_tokens":4,"completion_tokens":2}})");

// Without a length the client cannot know in advance where the answer ends. The pause between
// chunks makes them likely to arrive in separate reads, and `stall` keeps the connection open
// after the last one.
HttpServer::Response stream(std::vector<std::string> chunks, bool stall = false) {
    HttpServer::Response r;
    r.headers = {{"Content-Type", "text/event-stream"}};
    r.sendLength = false;
    r.chunks = std::move(chunks);
    r.chunkPause = 20ms;
    r.stall = stall;
    return r;
}
HttpServer::Response status(int code, std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpServer::Response r;
    r.status = code;
    r.headers = std::move(headers);
    r.headers.emplace_back("Content-Type", "application/json");
    // The body holds something that looks like a key, so tests can check that a server's error
    // text reaches neither the log nor the user.
    r.body = R"({"error":{"message":"refused for sk-secret-123456"}})";
    return r;
}

using test::LogCapture;
using test::Outcome;

class AIClientTest : public ::testing::Test, public test::ManualMainLoop {
protected:
    // Makes the test's context the thread's default, so GLib sources created without a named
    // context attach to it. The destructor pops it again, as GLib requires pushes and pops to pair
    // up.
    AIClientTest() { g_main_context_push_thread_default(mainContext()); }
    ~AIClientTest() override { g_main_context_pop_thread_default(mainContext()); }

    /// Turns the test's main context until `condition` holds (a limit only for a broken test).
    bool pumpUntil(const std::function<bool()>& condition) {
        return test::pumpUntil(mainContext(), condition);
    }

    // `local` is set by the caller and not derived from the address, which lets a test claim that
    // a loopback address is remote.
    static AIProvider provider(std::string base, bool local, AiProtocol protocol = AiProtocol::openAi) {
        AIProvider p;
        p.name = "Test AI";
        p.kind = AIProvider::Kind::http(protocol);
        p.base = std::move(base);
        p.model = "m";
        p.local = local;
        return p;
    }

    // The defaults give a first attempt that is still wanted. Callers keep the returned handle for
    // as long as the request is to run.
    std::shared_ptr<AICancellable> send(const AIProvider& p, Outcome& out, std::vector<AiMessage> messages = {{"user", "Hi"}},
                                        bool retried = false, std::function<bool()> live = [] { return true; }) {
        return client.send(
            p, std::move(messages), std::nullopt, retried, std::move(live),
            out.partialRecorder(), out.resultRecorder());
    }

    LogCapture log;
    // The client holds references to the keys, queue, scheduler and clock, so it is declared last
    // and destroyed first.
    test::MemoryKeyStore keys{queue};
    AIClient client{keys, queue, scheduler, clock};
};

std::string anthropicDelta(const std::string& text) {
    return "event: content_block_delta\n" +
           sse(json{{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}}.dump());
}

// Runs each protocol over each address family, with the same text and the same token counts
// expected from all four.
TEST_F(AIClientTest, StreamsPartialsInOrderInBothWireProtocolsOverIPv4AndIPv6) {
    // Split inside a line and inside "é"; an empty delta changes nothing visible.
    const std::string openAi = delta("H\u00e9") + delta("llo") + delta("") + kUsage + kDone;
    // Input tokens come in the first event and output tokens twice, 1 and then 2. The expected 2
    // shows that the later count replaces the earlier one and is not added to it.
    const std::string anthropic =
        sse(R"({"type":"message_start","message":{"usage":{"input_tokens":4,"output_tokens":1}}})") + anthropicDelta("H\u00e9") +
        anthropicDelta("llo") + anthropicDelta("") +
        sse(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":2}})") +
        sse(R"({"type":"message_stop"})");
    struct Case {
        const char* address;
        AiProtocol protocol;
        std::string body;
        const char* target;
        const char* keyHeader;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", AiProtocol::openAi, openAi, "/v1/chat/completions", "Authorization"},
        {"::1", AiProtocol::openAi, openAi, "/v1/chat/completions", "Authorization"},
        {"127.0.0.1", AiProtocol::anthropic, anthropic, "/v1/messages", "x-api-key"},
        {"::1", AiProtocol::anthropic, anthropic, "/v1/messages", "x-api-key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + (c.protocol == AiProtocol::openAi ? " openAi" : " anthropic"));
        // "é" is two bytes in UTF-8, so one past its start falls between them.
        const auto inE = c.body.find("\u00e9") + 1;
        // The first cut, after 10 bytes, lies inside the first line, and the second inside the
        // character. The parser has to hold back incomplete lines and bytes to get through both.
        const std::vector<std::string> chunks = {c.body.substr(0, 10), c.body.substr(10, inE - 10), c.body.substr(inE)};
        HttpServer server([&](const HttpServer::Request&) { return stream(chunks); }, c.address);
        Outcome out;
        const auto run = send(provider(server.url("/v1"), true, c.protocol), out);
        ASSERT_TRUE(run);
        // The call itself must not report anything; results come only when the main context turns.
        EXPECT_TRUE(out.results.empty());
        ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
        ASSERT_TRUE(out.reply());
        EXPECT_EQ(out.reply()->text, "H\u00e9llo");
        ASSERT_TRUE(out.reply()->usage.has_value());
        EXPECT_EQ(out.reply()->usage->input, 4u);
        EXPECT_EQ(out.reply()->usage->output, 2u);
        ASSERT_FALSE(out.partials.empty());
        EXPECT_EQ(out.partials.back(), "H\u00e9llo");
        // Each partial is the whole text so far, not just the new piece. It must differ from the
        // one before, so the empty delta may not cause a repeat.
        for (std::size_t i = 1; i < out.partials.size(); ++i) {
            EXPECT_NE(out.partials[i], out.partials[i - 1]);
            EXPECT_TRUE(out.partials[i].starts_with(out.partials[i - 1]));
        }
        EXPECT_FALSE(out.offMain);
        // Lets whatever is still queued run, so that a second result would show up in the count
        // below.
        drain();
        EXPECT_EQ(out.results.size(), 1u);
        const auto request = server.requests().at(0);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.header(c.keyHeader), "");  // a local server without a key
        // The protocols name the limit differently. 1024 is the lower bound that a short message
        // gets.
        EXPECT_NE(request.body.find(c.protocol == AiProtocol::openAi ? "\"max_completion_tokens\":1024" : "\"max_tokens\":1024"),
                  std::string::npos);
    }
}

// The limit grows with the length of the text, counted in characters as a reader sees them.
TEST_F(AIClientTest, TokenLimitCountsCharactersAsReadersDo) {
    // 700 + 600 = 1300 visible characters, but 2600 code points and more bytes still, so the
    // expected 1300 can come only from counting graphemes.
    std::string long_;
    for (int i = 0; i < 700; ++i) long_ += "\U0001F44D\U0001F3FD";  // one character, two code points
    for (int i = 0; i < 600; ++i) long_ += "e\u0301";                // one character, two code points
    EXPECT_EQ(AIClient::tokenLimit({}), 1024u);
    EXPECT_EQ(AIClient::tokenLimit({{"user", "short"}}), 1024u);
    // The one-character system message adds nothing, otherwise this would be 1301.
    EXPECT_EQ(AIClient::tokenLimit({{"system", "s"}, {"user", long_}}), 1300u);

    HttpServer server([&](const HttpServer::Request&) { return stream({delta("ok") + kDone}); });
    Outcome out;
    const auto run = send(provider(server.url("/v1"), true), out, {{"user", long_}});
    ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
    EXPECT_NE(server.requests().at(0).body.find("\"max_completion_tokens\":1300"), std::string::npos);
}

// Covers what is settled before any connection is made, and then two cases that do reach a server.
TEST_F(AIClientTest, EarlyRefusalsReachNoServerAndComeAfterTheCall) {
    HttpServer server([&](const HttpServer::Request&) { return stream({delta("ok") + kDone}); });
    HttpServer second([&](const HttpServer::Request&) { return stream({delta("ok") + kDone}); });
    // Both hosts have a key, so the rows that use them are refused for their address and not for a
    // missing key.
    keys.put("remote.example", "sk-remote");
    keys.put("127.0.0.1", "sk-local");
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        AIProvider provider;
        Failure expected;
    };
    // Each failure points to the settings and offers no retry, since asking again would change
    // nothing. A local provider hears that its address is invalid, a remote one that it needs
    // https.
    const std::vector<Case> cases = {
        {"no key for a service", provider("https://nokey.example/v1", false), {"Add an API key for Test AI in Settings.", false, true}},
        {"an address that does not parse", provider("::not an address", true), {"The address for Test AI is not valid.", false, true}},
        {"no scheme", provider("127.0.0.1:" + port + "/v1", true), {"The address for Test AI is not valid.", false, true}},
        {"a hostless address", provider("file:///v1", true), {"The address for Test AI is not valid.", false, true}},
        {"plain http to a remote name", provider("HTTP://remote.example:" + port + "/v1", false),
         {"Use an https address for Test AI.", false, true}},
        {"plain http to loopback claimed remote", provider("http://127.0.0.1:" + port + "/v1", false),
         {"Use an https address for Test AI.", false, true}},
        {"another scheme", provider("ftp://remote.example/v1", false), {"Use an https address for Test AI.", false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome out;
        const auto run = send(c.provider, out);
        EXPECT_TRUE(out.results.empty());  // never inside the call: the key is read first
        ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
        ASSERT_TRUE(out.failure());
        EXPECT_EQ(*out.failure(), c.expected);
    }
    // Several rows carry this server's real port, so a request that slipped through would have
    // been counted.
    EXPECT_EQ(server.requestCount(), 0u);

    // The scheme in capitals is still plain http to the loopback host: sent, with its key.
    Outcome upper;
    const auto run = send(provider("HTTP://127.0.0.1:" + port + "/v1", true), upper);
    ASSERT_TRUE(pumpUntil([&] { return !upper.results.empty(); }));
    ASSERT_TRUE(upper.reply());
    // Keys are looked up by host alone: neither the port nor the spelling of the scheme matters.
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer sk-local");

    // A redirect to a second server is an answer, not followed.
    HttpServer redirecting([&](const HttpServer::Request&) {
        HttpServer::Response r;
        r.status = 302;
        // The redirect target would answer properly, so following it would give a reply and fail
        // the checks below.
        r.headers = {{"Location", second.url("/v1/chat/completions")}};
        return r;
    });
    Outcome moved;
    const auto run2 = send(provider(redirecting.url("/v1"), true), moved);
    ASSERT_TRUE(pumpUntil([&] { return !moved.results.empty(); }));
    ASSERT_TRUE(moved.failure());
    EXPECT_EQ(moved.failure()->message, "Test AI couldn’t complete the request.");
    // Not following also means that the request, with any key and text in it, goes to no server
    // but the one in the settings.
    EXPECT_EQ(second.requestCount(), 0u);
    // Both stored keys start with "sk-", so one search covers them.
    for (const auto& line : log.all()) EXPECT_EQ(line.find("sk-"), std::string::npos) << line;
}

TEST_F(AIClientTest, RetryAfterIsReadAsBoundedDecimalSeconds) {
    // The wait lies between 0 and 5 seconds: 30 is cut to 5 and -3 raised to 0. Whatever is not a
    // plain decimal number, such as a date, "nan", "inf", "1e3" or an empty text, gives the
    // default of 1 second.
    const std::vector<std::pair<std::optional<std::string>, Clock::Duration>> cases = {
        {"2", 2s}, {"30", 5s}, {std::nullopt, 1s}, {"Wed, 21 Oct 2015 07:28:00 GMT", 1s}, {"1.5", 1500ms},
        {" 0 ", 0s}, {"-3", 0s}, {"nan", 1s}, {"inf", 1s}, {"1e3", 1s}, {"", 1s},
    };
    for (const auto& [value, wait] : cases) EXPECT_EQ(AIClient::retryDelay(value), wait) << value.value_or("(none)");
}

// Follows the wait through a real exchange, with the manual clock stepped to either side of the
// moment.
TEST_F(AIClientTest, BusyAnswerIsAskedAgainAfterItsWait) {
    const std::vector<std::pair<std::optional<std::string>, Clock::Duration>> cases = {
        {"2", 2s}, {"30", 5s}, {std::nullopt, 1s}, {"Wed, 21 Oct 2015 07:28:00 GMT", 1s}, {"1.5", 1500ms},
    };
    for (const auto& [value, wait] : cases) {
        SCOPED_TRACE(value.value_or("(none)"));
        std::atomic<int> served = 0;
        HttpServer busy([&](const HttpServer::Request&) {
            // The first request is refused and later ones are answered, so a reply proves that the
            // client asked twice.
            if (served++ == 0) {
                std::vector<std::pair<std::string, std::string>> headers;
                if (value) headers.emplace_back("Retry-After", *value);
                return status(429, headers);
            }
            return stream({delta("later") + kDone});
        });
        // Each attempt starts by reading the key, so the number of lookups shows when the second
        // one begins without waiting for the network.
        keys.lookups = 0;
        const auto logged = log.all().size();
        Outcome out;
        const auto run = send(provider(busy.url("/v1"), true), out);
        // The client logs the busy answer, which tells the test that the wait has begun. Moving
        // the clock earlier would not count towards it.
        ASSERT_TRUE(pumpUntil([&] { return log.all().size() > logged; }));
        EXPECT_EQ(keys.lookups, 1);
        // One millisecond short of the wait nothing may happen yet; the next millisecond must
        // start the second attempt.
        advance(wait - 1ms);
        EXPECT_EQ(keys.lookups, 1);
        advance(1ms);
        EXPECT_EQ(keys.lookups, 2);
        ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
        ASSERT_TRUE(out.reply());
        EXPECT_EQ(out.reply()->text, "later");
        EXPECT_EQ(busy.requestCount(), 2u);
    }
}

TEST_F(AIClientTest, SecondBusyIsReportedAndAWaitCanBeCalledOff) {
    // Status 529 counts as busy just like 429. No Retry-After is sent, so the wait is the default
    // second.
    HttpServer busy([&](const HttpServer::Request&) { return status(529); });
    Outcome twice;
    const auto run = send(provider(busy.url("/v1"), true), twice);
    ASSERT_TRUE(pumpUntil([&] { return busy.requestCount() == 1 && keys.lookups == 1 && !log.all().empty(); }));
    advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return !twice.results.empty(); }));
    // Only one repeat is made: the second busy answer goes to the user, who may retry by hand.
    EXPECT_EQ(*twice.failure(), (Failure{"Test AI is busy. Try again in a moment.", true, false}));

    // Cancelled during the wait, or no longer wanted: nothing more is sent, nothing is called.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "not live");
        keys.lookups = 0;
        const auto logged = log.all().size();
        Outcome out;
        bool asked = false;
        const auto waiting = send(provider(busy.url("/v1"), true), out, {{"user", "Hi"}}, false, [&] {
            asked = true;
            // In the second round this returns false, so there the retry is stopped by the
            // question itself.
            return cancel;  // live only in the cancelled case, so the cancel is what stops it
        });
        ASSERT_TRUE(pumpUntil([&] { return log.all().size() > logged; }));
        if (cancel) waiting->cancel();
        // Five seconds is the longest wait allowed, so a retry still pending would have started by
        // now.
        advance(5s);
        // After a cancel the run is not even asked whether it is still wanted.
        EXPECT_EQ(asked, !cancel);
        EXPECT_EQ(keys.lookups, 1);
        EXPECT_TRUE(out.results.empty());
    }
}

// The reply is the answer's whole text also where the partials held part of it back, left out
// thinking, or never came because the answer was one document.
TEST_F(AIClientTest, ReplyIsTheAnswersTextWhateverThePartialsShowed) {
    // An ordinary JSON answer instead of an event stream: it has no deltas to show on the way, but
    // must still yield a reply.
    HttpServer::Response whole;
    whole.headers = {{"Content-Type", "application/json"}};
    whole.body = R"({"choices":[{"message":{"content":"Whole answer"},"finish_reason":"stop"}]})";
    struct Case {
        const char* name;
        HttpServer::Response response;
        const char* text;
    };
    // The lone "<" might begin a thinking tag, so it can be held back from the partials until the
    // end shows that it is text. In the second row the closing tag arrives together with the first
    // words of the answer.
    const std::vector<Case> cases = {
        {"a '<' held back at the end", stream({delta("Less "), delta("<") + kDone}), "Less <"},
        {"thinking", stream({delta("<think>plan"), delta("</think>Answer") + kDone}), "Answer"},
        {"one document", whole, "Whole answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server([&](const HttpServer::Request&) { return c.response; });
        Outcome out;
        const auto run = send(provider(server.url("/v1"), true), out);
        ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
        ASSERT_TRUE(out.reply());
        EXPECT_EQ(out.reply()->text, c.text);
        // Whatever was shown must be a beginning of the final text, so no thinking may appear in a
        // partial, not even for a moment.
        for (const auto& partial : out.partials) EXPECT_TRUE(std::string_view(c.text).starts_with(partial)) << partial;
    }
}

// Maps each way a request can end to its exact wording and flags.
TEST_F(AIClientTest, EndingsByKind) {
    struct Case {
        const char* name;
        HttpServer::Response response;
        Failure expected;
    };
    // The first three answer with status 200 and fail by their content: a finish reason of
    // "length", a connection closed without an end mark, and text that is only white space.
    const std::vector<Case> cases = {
        {"cut off", stream({delta("Part") + sse(R"({"choices":[{"delta":{},"finish_reason":"length"}]})") + kDone}),
         {"The response was cut off.", true, false}},
        {"closed before its end", stream({delta("Part")}), {"Test AI couldn’t complete the request.", true, false}},
        {"blank answer", stream({delta("  \n") + kDone}), {"The model returned no text.", true, false}},
        {"401", status(401), {"Test AI rejected the API key.", false, true}},
        {"402", status(402), {"Your Test AI account is out of credit.", false, false}},
        {"429", status(429), {"Test AI is busy. Try again in a moment.", true, false}},
        {"529", status(529), {"Test AI is busy. Try again in a moment.", true, false}},
        {"500", status(500), {"Test AI is busy. Try again in a moment.", true, false}},
        {"400", status(400), {"Test AI couldn’t complete the request.", true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server([&](const HttpServer::Request&) { return c.response; });
        Outcome out;
        // The last argument marks the request as already retried. Busy statuses are then reported
        // at once; otherwise the client would wait on the manual clock, which nobody advances
        // here.
        const auto run = send(provider(server.url("/v1"), true), out, {{"user", "Hi"}}, true);
        ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
        ASSERT_TRUE(out.failure());
        EXPECT_EQ(*out.failure(), c.expected);
    }
    // The refusals carried a key-like text in their bodies, so this checks that the log does not
    // quote what the server said.
    for (const auto& line : log.all()) {
        EXPECT_TRUE(line.starts_with("ai: ")) << line;
        EXPECT_EQ(line.find("sk-secret"), std::string::npos) << line;
    }
}

/// A loopback port nothing listens on.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    // The port is left at zero, which lets the kernel choose a free one. getsockname() then tells
    // which, and closing the socket leaves the port without a listener.
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
    socklen_t size = sizeof in;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &size);
    ::close(fd);
    // The socket address holds the port in network byte order.
    return ntohs(in.sin_port);
}

// The same refused connection gets two wordings: a local server may not be running, a remote
// service may be out of reach.
TEST_F(AIClientTest, RefusedConnectionIsWordedByLocality) {
    const std::string port = std::to_string(closedPort());
    Outcome local;
    const auto run = send(provider("http://127.0.0.1:" + port + "/v1", true), local);
    ASSERT_TRUE(pumpUntil([&] { return !local.results.empty(); }));
    EXPECT_EQ(*local.failure(), (Failure{"Can’t connect to Test AI. Make sure it’s running.", true, false}));

    // A remote name pinned to the loopback address: a service's wording.
    AIClient pinned(keys, queue, scheduler, clock, AIClient::Options{60s, 120s, {"pinned.example:" + port + ":127.0.0.1"}});
    // Without a key the request would end with the failure for a missing key and never try to
    // connect.
    keys.put("pinned.example", "sk-pinned");
    Outcome remote;
    const auto run2 = pinned.send(provider("https://pinned.example:" + port + "/v1", false), {{"user", "Hi"}}, std::nullopt,
                                  false, [] { return true; }, nullptr, [&](AIResult r) { remote.results.push_back(r); });
    ASSERT_TRUE(pumpUntil([&] { return !remote.results.empty(); }));
    EXPECT_EQ(*remote.failure(), (Failure{"Can’t connect to Test AI. Check your internet connection.", true, false}));
}

// The server sends one piece and then goes silent with the connection open, so only the client's
// own limit can end the request.
TEST_F(AIClientTest, StallEndsAtTheIdleLimit) {
    HttpServer server([&](const HttpServer::Request&) { return stream({delta("a")}, true); });
    Outcome out;
    const auto run = send(provider(server.url("/v1"), true), out);
    ASSERT_TRUE(pumpUntil([&] { return !out.partials.empty(); }));
    // 119 seconds pass without a result, and one more reaches the limit of 120.
    advance(119s);
    EXPECT_TRUE(out.results.empty());
    advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
    EXPECT_EQ(*out.failure(), (Failure{"Can’t connect to Test AI. Make sure it’s running.", true, false}));
    // The client must also close the connection, not merely report the failure.
    EXPECT_TRUE(pumpUntil([&] { return server.closedByClient() == 1; }));
}

TEST_F(AIClientTest, AnswerBeyondTheLimitIsCutOffThere) {
    AIClient::Options options;
    // 65,536 bytes, small enough to pass quickly in a test.
    options.answerLimit = 64 * 1024;
    AIClient limited(keys, queue, scheduler, clock, options);
    const std::string piece(1000, 'x');
    // 50 pieces of 1,000 bytes make 50,000 and stay below the limit; 200 make 200,000 and exceed
    // it.
    for (const std::size_t pieces : {50, 200}) {
        SCOPED_TRACE(pieces);
        HttpServer server([&](const HttpServer::Request&) {
            auto response = stream(std::vector<std::string>(pieces, delta(piece)));
            response.chunks.push_back(kDone);
            response.chunkPause = 0ms;
            return response;
        });
        Outcome out;
        const auto run = limited.send(provider(server.url("/v1"), true), {{"user", "Hi"}}, std::nullopt, false,
                                      [] { return true; }, out.partialRecorder(), out.resultRecorder());
        ASSERT_TRUE(pumpUntil([&] { return !out.results.empty(); }));
        // The shorter answer must arrive whole, which shows that the limit counts the text and not
        // the JSON around it in a way that cuts too early.
        if (pieces * piece.size() < options.answerLimit) {
            ASSERT_TRUE(out.reply());
            EXPECT_EQ(out.reply()->text.size(), pieces * piece.size());
            continue;
        }
        ASSERT_TRUE(out.failure());
        EXPECT_EQ(*out.failure(), (Failure{"The response was cut off.", true, false}));
        // The text shown on the way must respect the limit too.
        for (const auto& text : out.partials) EXPECT_LE(text.size(), options.answerLimit);
    }
}

/// A proxy that refuses every request and remembers it.
HttpServer::Response refuseAsProxy(const HttpServer::Request&) {
    HttpServer::Response r;
    // Refusing the tunnel makes the request fail right after the proxy was asked, so no real
    // service is needed.
    r.status = 403;
    return r;
}

// Local and remote requests run under the same proxy settings and must take different routes.
TEST_F(AIClientTest, RemoteServicesGoThroughTheUsersProxyLocalServersDirectly) {
    HttpServer proxy(&refuseAsProxy);
    test::EnvGuard http("http_proxy", proxy.url(""));
    test::EnvGuard https("https_proxy", proxy.url(""));
    // Exceptions set on the machine running the test could let a host bypass the proxy, so both
    // spellings are cleared.
    test::EnvGuard noProxy("no_proxy", std::nullopt);
    test::EnvGuard noProxyUpper("NO_PROXY", std::nullopt);

    HttpServer server([&](const HttpServer::Request&) { return stream({delta("direct"), kDone}); });
    Outcome local;
    const auto run = send(provider(server.url("/v1"), true), local);
    ASSERT_TRUE(pumpUntil([&] { return !local.results.empty(); }));
    ASSERT_TRUE(local.reply());
    // The proxy refuses everything, so this text can only have come straight from the server.
    EXPECT_EQ(local.reply()->text, "direct");

    // Pinned to a closed loopback port: a request that skipped the proxy is refused there.
    const std::string port = std::to_string(closedPort());
    AIClient pinned(keys, queue, scheduler, clock, AIClient::Options{60s, 120s, {"remote.example:" + port + ":127.0.0.1"}});
    keys.put("remote.example", "sk-remote");
    Outcome remote;
    const auto run2 = pinned.send(provider("https://remote.example:" + port + "/v1", false), {{"user", "Hi"}}, std::nullopt,
                                  false, [] { return true; }, nullptr, remote.resultRecorder());
    ASSERT_TRUE(pumpUntil([&] { return !remote.results.empty(); }));
    // A refusing proxy and a closed port give the same message, so the request recorded by the
    // proxy below is what proves the route.
    EXPECT_EQ(*remote.failure(), (Failure{"Can’t connect to Test AI. Check your internet connection.", true, false}));
    const auto asked = proxy.requests();
    // Exactly one entry, which also confirms that the local request did not pass through here.
    ASSERT_EQ(asked.size(), 1u);
    // For https the client first asks the proxy for a tunnel, naming only host and port.
    EXPECT_EQ(asked[0].method, "CONNECT");
    EXPECT_EQ(asked[0].target, "remote.example:" + port);
}

TEST_F(AIClientTest, CancelMidStreamStopsEverything) {
    HttpServer server([&](const HttpServer::Request&) { return stream({delta("a")}, true); });
    Outcome out;
    const auto run = send(provider(server.url("/v1"), true), out);
    // Cancelling only after the first partial makes sure that the stream is really under way.
    ASSERT_TRUE(pumpUntil([&] { return !out.partials.empty(); }));
    run->cancel();
    // Cancelling closes the connection instead of just ignoring the rest of the answer.
    ASSERT_TRUE(pumpUntil([&] { return server.closedByClient() == 1; }));
    drain();
    // Well past the idle limit of 120 seconds, so a timer left running would have reported a
    // failure by now.
    advance(200s);
    EXPECT_EQ(out.partials.size(), 1u);
    EXPECT_TRUE(out.results.empty());
}

TEST_F(AIClientTest, ModelLists) {
    HttpServer server([&](const HttpServer::Request& request) {
        HttpServer::Response r;
        // Any other path gets a 404, so the list below also shows that "/models" was appended to
        // the base address.
        if (request.target != "/v1/models") r.status = 404;
        r.body = R"({"data":[{"id":"zeta"},{"id":"alpha"}]})";
        return r;
    });
    auto custom = AIProvider::Preset::named("custom");
    using Result = AIClient::ModelsResult;
    std::vector<Result> results;
    client.models(custom, server.url("/v1"), "", 15, [&](Result r) { results.push_back(std::move(r)); });
    EXPECT_TRUE(results.empty());
    ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
    // The server sent "zeta" first: the client sorts the names.
    EXPECT_EQ(std::get<std::vector<std::string>>(results[0]), (std::vector<std::string>{"alpha", "zeta"}));

    struct Case {
        const char* name;
        HttpServer::Response response;
        std::string message;
    };
    HttpServer::Response notJson;
    notJson.body = "<html>sk-secret-123456</html>";
    const std::vector<Case> cases = {
        {"401", status(401), "127.0.0.1 rejected the API key."},
        {"500", status(500), "127.0.0.1 is busy. Try again in a moment."},
        {"not JSON", notJson, "127.0.0.1 couldn’t complete the request."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer failing([&](const HttpServer::Request&) { return c.response; });
        results.clear();
        client.models(custom, failing.url("/v1"), "", 15, [&](Result r) { results.push_back(std::move(r)); });
        ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
        ASSERT_TRUE(std::holds_alternative<Failure>(results[0]));
        EXPECT_EQ(std::get<Failure>(results[0]).message, c.message);
    }

    // A service without a key is answered at once, inside the call.
    results.clear();
    // The key is only white space and counts as missing. Nothing has to be looked up or sent, so
    // unlike send() this may answer before it returns.
    client.models(AIProvider::Preset::named("groq"), "", " \n", 15, [&](Result r) { results.push_back(std::move(r)); });
    ASSERT_EQ(results.size(), 1u);
    // Here `settings` is false, whereas send() sets it for a missing key.
    EXPECT_EQ(std::get<Failure>(results[0]), (Failure{"Add an API key for Groq.", false, false}));
    for (const auto& line : log.all()) EXPECT_EQ(line.find("sk-secret"), std::string::npos) << line;
}

}  // namespace
}  // namespace tovra

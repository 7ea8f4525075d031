// AIClient.cpp - one exchange per request on the shared libcurl worker: the core parses the
// stream there, the caller hears of it on the main thread.
#include "ai/AIClient.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>

#include "TovraCore/AiStream.hpp"
#include "TovraCore/Functions.hpp"
#include "ai/AIApple.hpp"
#include "ai/AILocal.hpp"
#include "ai/KeyStore.hpp"
#include "document/Graphemes.hpp"
#include "platform/HttpTransfer.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/Scheduler.hpp"
#include "shell/Localization.hpp"

namespace tovra {

using TovraCore::AiAnswer;
using TovraCore::AiErrorKind;
using TovraCore::AiImage;
using TovraCore::AiMessage;
using TovraCore::AiProtocol;
using TovraCore::AiStream;
using TovraCore::AiUsage;
using Failure = AIProvider::Failure;

struct AIClient::State {
    KeyStore& keys;
    const MainQueue& main;
    Scheduler& scheduler;
    const Clock& clock;
    Options options;
    AILocal* local = nullptr;

    // The transfer's worker, and libcurl, come with the first request: the application makes
    // its client at start-up, which loads neither.
    State(KeyStore& k, const MainQueue& m, Scheduler& s, const Clock& c, Options o)
        : keys(k), main(m), scheduler(s), clock(c), options(std::move(o)) {}

    HttpTransfer& transfer() { return transfer_; }

private:
    HttpTransfer transfer_;
};

namespace {

/// What one read of an answer may bring: several times libcurl's default, and below the size
/// from which the allocator maps fresh pages for the copy that crosses into the core.
constexpr std::size_t kReceiveBuffer = 64 * 1024;

/// How often the text of an answer that arrives without a pause is brought up to date: after
/// this long, or after this much of the answer, whichever comes first. The main thread then
/// copies a long answer's text while the rest arrives rather than all of it at the end.
constexpr Clock::Duration kSteadyPartials = std::chrono::milliseconds(50);
constexpr std::size_t kSteadyBytes = 256 * 1024;

const char* kindName(AiErrorKind kind) {
    switch (kind) {
    case AiErrorKind::key: return "key";
    case AiErrorKind::credit: return "credit";
    case AiErrorKind::busy: return "busy";
    case AiErrorKind::empty: return "empty";
    case AiErrorKind::signIn: return "sign-in";
    case AiErrorKind::limit: return "limit";
    case AiErrorKind::other: break;
    }
    return "other";
}

/// How an exchange ended.
struct End {
    std::optional<AiAnswer> answer;
    std::optional<AiUsage> usage;
    std::string error;  // the transfer's error; empty when it completed
    bool oversized = false;  // the answer passed the client's limit and was stopped there
    long status = 0;
    std::optional<std::string> retryAfter;
};

/// The failure for a transfer error. The error text names no key: requests carry keys in
/// headers only, and libcurl's texts never quote headers.
Failure unreachable(const AIProvider& provider, const std::string& error) {
    g_message("ai: %s: %s", provider.name.c_str(), error.c_str());
    const std::string detail = Localization::title(provider.local ? "Make sure it’s running." : "Check your internet connection.");
    return {Localization::format("Can’t connect to %@. %@", {provider.name, detail}), true, false};
}

/// The transfer for a core request, or the failure that refuses it. Only https goes out, or
/// http to the loopback host; no redirect is followed, so a key never reaches a second host.
std::variant<HttpRequest, Failure> toTransfer(const AIProvider& provider, const TovraCore::AiRequest& request) {
    GUri* uri = g_uri_parse(request.url.c_str(), G_URI_FLAGS_NONE, nullptr);
    const char* host = uri ? g_uri_get_host(uri) : nullptr;
    if (!uri || !host || !*host) {
        if (uri) g_uri_unref(uri);
        return Failure{Localization::format("The address for %@ is not valid.", {provider.name}), false, true};
    }
    // The scheme in any letter case, and it must be there.
    const char* scheme = g_uri_get_scheme(uri);
    std::string normalized = scheme ? scheme : "";
    for (char& c : normalized) c = g_ascii_tolower(c);
    const bool loopbackHost = AIProvider::loopback(host);
    g_uri_unref(uri);
    const bool https = normalized == "https";
    const bool localHttp = normalized == "http" && provider.local && loopbackHost;
    if (!https && !localHttp) return Failure{Localization::format("Use an https address for %@.", {provider.name}), false, true};
    HttpRequest out;
    out.url = request.url;
    // A service elsewhere is reached the way the user's other programs reach it; a server on
    // this machine directly, where a proxy could not reach it.
    out.systemProxy = !loopbackHost;
    out.protocols = https ? "https" : "http";
    if (!request.body.empty()) out.body = request.body;
    for (const auto& header : request.headers) {
        // A later header of the same name replaces an earlier one.
        const auto same = [&](const std::string& line) {
            return line.size() > header.name.size() && line[header.name.size()] == ':' &&
                   g_ascii_strncasecmp(line.c_str(), header.name.c_str(), header.name.size()) == 0;
        };
        std::erase_if(out.headers, same);
        out.headers.push_back(header.name + ": " + header.value);
    }
    // libcurl would otherwise ask the server whether it may send the body first.
    out.headers.push_back("Expect:");
    out.decode = true;
    // A fast answer then reaches the parser, and the main loop, in fewer and larger pieces.
    out.receiveBuffer = kReceiveBuffer;
    return out;
}

std::uint16_t clampedStatus(long status) { return std::uint16_t(std::clamp<long>(status, 0, 65535)); }

/// One streamed HTTP exchange. The worker thread feeds the parser; the main thread reads
/// `cancelled` before it delivers anything.
struct Exchange final : AICancellable, std::enable_shared_from_this<Exchange> {
    std::weak_ptr<AIClient::State> state;
    AiProtocol protocol = AiProtocol::openAi;
    AIClient::Partial partial;
    std::function<void(End)> done;
    Clock::Duration idleLimit{};
    std::size_t answerLimit = 0;
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    bool cancelled = false;                    // main thread
    std::atomic<bool> timedOut = false;
    std::atomic<bool> oversized = false;
    std::atomic<Clock::Duration::rep> lastData{0};
    ScopedTimer idle;                          // main thread
    // The parser: fed on the worker thread, its text read on the main thread, both under
    // `streamLock`. A change is posted once the worker has read what had arrived, so a burst of
    // chunks is one read on the main thread; `partialPosted` holds back further posts until the
    // main loop has taken the change, so the text is brought up to date once per main-loop turn.
    std::mutex streamLock;
    std::shared_ptr<AiStream> stream;
    bool partialPosted = false;
    bool unposted = false;  // a change not yet posted
    // Worker thread: when the last change was posted and what was fed since. A stream that
    // never pauses still shows its text this often.
    Clock::Duration::rep lastPost = 0;
    std::size_t fedSincePost = 0;
    std::string delivered;  // main thread: the text `partial` had last, grown by what changed
    // Worker thread only.
    std::size_t received = 0;
    long status = 0;
    std::optional<std::string> retryAfter;

    void cancel() override {
        cancelled = true;
        idle.cancel();
        stop->store(true);
        if (const auto s = state.lock()) s->transfer().wake();
    }

    void start(AIClient::State& s, HttpRequest request) {
        lastData = s.clock.now().time_since_epoch().count();
        request.stop = stop;
        // libcurl's own limit stands behind the clock's, should the main loop stall.
        request.idleLimit = std::chrono::duration_cast<std::chrono::milliseconds>(idleLimit) + std::chrono::seconds(5);
        request.connectTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(idleLimit);
        request.resolve = s.options.resolve;
        armIdle(s);
        const Clock* clock = &s.clock;
        const MainQueue* main = &s.main;
        auto self = shared_from_this();
        HttpHandler handler;
        handler.onHead = [self, clock](const HttpHead& head) {
            self->lastData = clock->now().time_since_epoch().count();
            self->status = head.status;
            self->retryAfter = head.retryAfter;
            auto stream = AiStream::create(self->protocol, clampedStatus(head.status));
            const std::lock_guard lock(self->streamLock);
            self->stream = std::move(stream);
            return !self->stop->load();
        };
        handler.onData = [self, clock, main](std::string_view chunk) {
            self->lastData = clock->now().time_since_epoch().count();
            if (self->stop->load()) return false;
            // A server that never stops would otherwise grow the answer until memory runs out.
            self->received += chunk.size();
            if (self->received > self->answerLimit) {
                self->oversized = true;
                return false;
            }
            const std::lock_guard lock(self->streamLock);
            if (!self->stream) return true;
            const auto bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
            if (self->stream->feed({bytes, chunk.size()})) self->unposted = true;
            self->fedSincePost += chunk.size();
            if (self->unposted && (self->fedSincePost >= kSteadyBytes ||
                                   self->lastData.load() - self->lastPost >= kSteadyPartials.count()))
                self->postPartial(*main);
            return true;
        };
        handler.onPause = [self, main] {
            const std::lock_guard lock(self->streamLock);
            if (self->unposted) self->postPartial(*main);
        };
        handler.onDone = [self, main](HttpOutcome outcome) {
            End end;
            end.status = self->status;
            end.retryAfter = self->retryAfter;
            const bool timedOut = self->timedOut.load();
            end.oversized = self->oversized.load();
            if (outcome.stopped && !timedOut && !end.oversized) {
                main->post([self] { self->idle.cancel(); });  // cancelled: nothing is delivered
                return;
            }
            std::shared_ptr<AiStream> stream;
            {
                const std::lock_guard lock(self->streamLock);
                stream = self->stream ? self->stream : AiStream::create(self->protocol, clampedStatus(self->status));
                if (timedOut) {
                    end.error = "no data within the time limit";
                } else if (!outcome.error.empty()) {
                    end.error = outcome.error;
                } else if (!end.oversized) {
                    end.answer = stream->finishShown();
                }
                end.usage = stream->usage();
            }
            main->post([self, stream, end = std::move(end)]() mutable {
                self->idle.cancel();
                if (self->cancelled) return;
                // A text answer's text is the visible text: only what the partials have not
                // brought over crosses from the core, and the text is not copied again.
                if (auto* text = end.answer ? std::get_if<AiAnswer::Text>(&end.answer->value) : nullptr) {
                    stream->readInto(self->delivered);
                    text->text = std::move(self->delivered);
                }
                auto done = std::move(self->done);
                self->partial = nullptr;
                if (done) done(std::move(end));
            });
        };
        s.transfer().start(std::move(request), std::move(handler));
    }

    /// Worker thread, under `streamLock`: has the main thread read the text, unless a read is
    /// already on its way, which then finds this change too.
    void postPartial(const MainQueue& main) {
        unposted = false;
        fedSincePost = 0;
        lastPost = lastData.load();
        if (partialPosted) return;
        partialPosted = true;
        auto self = shared_from_this();
        main.post([self] { self->deliverPartial(); });
    }

    /// Main thread: hands the caller the visible text as it is now. A feed that changes it
    /// after this read posts again, so every change is delivered, in order, and no text twice.
    void deliverPartial() {
        if (cancelled || !partial) return;
        std::shared_ptr<AiStream> current;
        {
            const std::lock_guard lock(streamLock);
            partialPosted = false;
            current = stream;
        }
        // Only what changed since the last read crosses from the parser, outside the lock, so
        // the worker's feed goes on meanwhile (the parser locks itself). A change it brings then
        // may already be in this read; its post finds nothing new.
        if (!current->readInto(delivered)) return;
        partial(delivered);
    }

    /// Checks the idle limit when it could have run out: at the last data plus the limit.
    void armIdle(AIClient::State& s) {
        const Clock::TimePoint last{Clock::Duration(lastData.load())};
        const auto left = last + idleLimit - s.clock.now();
        if (left <= Clock::Duration::zero()) {
            timedOut = true;
            stop->store(true);
            s.transfer().wake();
            return;
        }
        std::weak_ptr<Exchange> weak = weak_from_this();
        idle = ScopedTimer(s.scheduler.after(left, [weak] {
            const auto self = weak.lock();
            if (!self || self->cancelled) return;
            if (const auto s = self->state.lock()) self->armIdle(*s);
        }));
    }
};

/// The handle of one send: the exchange running now, or after a busy answer the second send.
struct Run final : AICancellable {
    std::shared_ptr<AICancellable> current;
    bool cancelled = false;
    ScopedTimer retry;

    void cancel() override {
        cancelled = true;
        retry.cancel();
        if (current) current->cancel();
    }
};

struct SendArgs {
    AIProvider provider;
    std::vector<AiMessage> messages;
    std::optional<AiImage> image;
    bool retried = false;
    std::function<bool()> live;
    AIClient::Partial partial;
    AIClient::Done done;
};

std::shared_ptr<AICancellable> sendHttp(const std::shared_ptr<AIClient::State>& state, SendArgs args);

/// What happens once the exchange ended, on the main thread.
void complete(const std::shared_ptr<AIClient::State>& state, const std::weak_ptr<Run>& weakRun, SendArgs args, End end) {
    const AIProvider& provider = args.provider;
    if (!end.error.empty()) return args.done(unreachable(provider, end.error));
    if (end.oversized) {
        g_message("ai: %s: the answer is longer than %zu bytes", provider.name.c_str(), state->options.answerLimit);
        return args.done(Failure{Localization::title("The response was cut off."), true, false});
    }
    if (end.answer) {
        if (auto* text = std::get_if<AiAnswer::Text>(&end.answer->value))
            return args.done(AIProvider::Reply{std::move(text->text), end.usage});
        if (std::holds_alternative<AiAnswer::Truncated>(end.answer->value))
            return args.done(Failure{Localization::title("The response was cut off."), true, false});
    }
    AiErrorKind kind = AiErrorKind::other;
    if (end.answer)
        if (const auto* failed = std::get_if<AiAnswer::Failed>(&end.answer->value)) kind = failed->kind;
    // The service's own message stays out of the log: it may quote what was sent.
    g_message("ai: %s %ld: %s", provider.name.c_str(), end.status, kindName(kind));
    if (kind != AiErrorKind::busy || args.retried) return args.done(provider.failure(kind));
    const auto run = weakRun.lock();
    if (!run) return;
    std::weak_ptr<AIClient::State> weakState = state;
    run->retry = ScopedTimer(state->scheduler.after(AIClient::retryDelay(end.retryAfter), [weakRun, weakState, args]() mutable {
        const auto run = weakRun.lock();
        const auto state = weakState.lock();
        if (!run || !state || run->cancelled || !args.live || !args.live()) return;
        args.retried = true;
        run->current = sendHttp(state, std::move(args));
    }));
}

void startExchange(const std::shared_ptr<AIClient::State>& state, const std::shared_ptr<Run>& run, SendArgs args,
                   const std::string& key) {
    const AIProvider& provider = args.provider;
    if (key.empty() && !provider.local)
        return args.done(Failure{Localization::format("Add an API key for %@ in Settings.", {provider.name}), false, true});
    const auto request = TovraCore::aiRequest(provider.kind.protocol, provider.base, provider.model, key, args.messages,
                                              AIClient::tokenLimit(args.messages), provider.effort, args.image);
    auto transfer = toTransfer(provider, request);
    if (auto* failure = std::get_if<Failure>(&transfer)) return args.done(std::move(*failure));
    auto exchange = std::make_shared<Exchange>();
    exchange->state = state;
    exchange->protocol = provider.kind.protocol;
    exchange->partial = args.partial;
    exchange->idleLimit = provider.local ? state->options.localIdleLimit : state->options.idleLimit;
    exchange->answerLimit = state->options.answerLimit;
    std::weak_ptr<Run> weakRun = run;
    std::weak_ptr<AIClient::State> weakState = state;
    exchange->done = [weakRun, weakState, args](End end) mutable {
        const auto state = weakState.lock();
        if (!state) return;
        complete(state, weakRun, std::move(args), std::move(end));
    };
    run->current = exchange;
    exchange->start(*state, std::move(std::get<HttpRequest>(transfer)));
}

std::shared_ptr<AICancellable> sendHttp(const std::shared_ptr<AIClient::State>& state, SendArgs args) {
    auto run = std::make_shared<Run>();
    std::weak_ptr<Run> weakRun = run;
    std::weak_ptr<AIClient::State> weakState = state;
    const std::string base = args.provider.base;
    state->keys.key(base, [weakRun, weakState, args = std::move(args)](std::optional<std::string> key) mutable {
        const auto run = weakRun.lock();
        const auto state = weakState.lock();
        if (!run || !state || run->cancelled) return;
        startExchange(state, run, std::move(args), key.value_or(""));
    });
    return run;
}

}  // namespace

AIClient::AIClient(KeyStore& keys, const MainQueue& main, Scheduler& scheduler, const Clock& clock)
    : AIClient(keys, main, scheduler, clock, Options{}) {}

AIClient::AIClient(KeyStore& keys, const MainQueue& main, Scheduler& scheduler, const Clock& clock, Options options)
    : state_(std::make_shared<State>(keys, main, scheduler, clock, std::move(options))) {}

AIClient::~AIClient() = default;

std::shared_ptr<AICancellable> AIClient::send(const AIProvider& provider, std::vector<AiMessage> messages,
                                              std::optional<AiImage> image, bool retried, std::function<bool()> live,
                                              Partial partial, Done done) {
    using Transport = AIProvider::Kind::Transport;
    if (image && provider.kind.transport == Transport::apple) {
        done(Failure{Localization::format("%@ can’t read images.", {provider.name}), false, true});
        return nullptr;
    }
    if (provider.kind.transport == Transport::apple) return AIApple::run(provider, messages, std::move(partial), std::move(done));
    if (provider.kind.transport == Transport::tool) {
        if (!state_->local) {
            done(provider.failure(AiErrorKind::other));
            return nullptr;
        }
        return state_->local->run(provider.kind.tool, provider, std::move(messages), std::move(image), std::move(partial),
                                  std::move(done));
    }
    return sendHttp(state_, SendArgs{provider, std::move(messages), std::move(image), retried, std::move(live),
                                     std::move(partial), std::move(done)});
}

void AIClient::setLocal(AILocal* local) { state_->local = local; }

void AIClient::models(const AIProvider::Preset& preset, std::string base, std::string key, double timeoutSeconds,
                      std::function<void(ModelsResult)> done) {
    AIProvider provider;
    provider.base = base.empty() ? preset.base : base;
    provider.name = preset.id == "custom" ? AIProvider::customName(provider.base) : preset.name;
    const auto host = AIProvider::host(provider.base);
    provider.local = host && AIProvider::loopback(*host);
    provider.kind = preset.kind;
    if (trimmedKey(key).empty() && !provider.local) {
        done(Failure{Localization::format("Add an API key for %@.", {provider.name}), false, false});
        return;
    }
    const auto protocol = preset.kind.transport == AIProvider::Kind::Transport::http ? preset.kind.protocol : AiProtocol::openAi;
    auto transfer = toTransfer(provider, TovraCore::aiModelsRequest(protocol, provider.base, key));
    if (auto* failure = std::get_if<Failure>(&transfer)) {
        done(std::move(*failure));
        return;
    }
    auto request = std::move(std::get<HttpRequest>(transfer));
    const auto limit = std::chrono::milliseconds(std::llround(std::max(timeoutSeconds, 0.001) * 1000));
    request.idleLimit = limit;
    request.connectTimeout = limit;
    request.resolve = state_->options.resolve;
    // A model list is small; a body beyond this is not one.
    constexpr std::size_t kMaxBody = 16 << 20;
    auto body = std::make_shared<std::string>();
    const MainQueue* main = &state_->main;
    HttpHandler handler;
    handler.onData = [body](std::string_view chunk) {
        if (body->size() + chunk.size() > kMaxBody) return false;
        body->append(chunk);
        return true;
    };
    handler.onDone = [body, main, provider, done = std::move(done)](HttpOutcome outcome) mutable {
        ModelsResult result;
        if (!outcome.error.empty() || outcome.stopped) {
            result = unreachable(provider, outcome.error.empty() ? "the answer is too large" : outcome.error);
        } else {
            const std::string text = isValidUtf8(*body) ? *body : std::string();
            auto models = TovraCore::aiModels(clampedStatus(outcome.head.status), text);
            if (auto* listed = std::get_if<TovraCore::AiModels::Listed>(&models.value)) {
                result = std::move(listed->models);
            } else {
                const auto& failed = std::get<TovraCore::AiModels::Failed>(models.value);
                g_message("ai: %s models %ld: %s", provider.name.c_str(), outcome.head.status, kindName(failed.kind));
                result = provider.failure(failed.kind);
            }
        }
        main->post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    };
    state_->transfer().start(std::move(request), std::move(handler));
}

Clock::Duration AIClient::retryDelay(const std::optional<std::string>& retryAfter) {
    using std::chrono::duration_cast;
    const Clock::Duration fallback = std::chrono::seconds(1);
    if (!retryAfter) return fallback;
    std::string_view text = *retryAfter;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty() || text.find_first_not_of("0123456789.+-") != std::string_view::npos) return fallback;
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) return fallback;
    seconds = std::clamp(seconds, 0.0, 5.0);
    return duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
}

std::uint32_t AIClient::tokenLimit(const std::vector<AiMessage>& messages) {
    std::size_t longest = 1024;
    for (const auto& message : messages) {
        // A text has no more characters than bytes: a short one cannot raise the limit, and
        // needs no grapheme count (whose break rules take a while to load).
        if (message.content.size() <= longest) continue;
        longest = std::max(longest, graphemeCount(message.content));
    }
    return std::uint32_t(std::min<std::size_t>(longest, UINT32_MAX));
}

}  // namespace tovra

// ai_stream.cpp - the AiStream reader.
#include "ai/ai_stream.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "ai/ai_event.hpp"
#include "ai/ai_json.hpp"
#include "ai/ai_text.hpp"
#include "tovra_growing_text.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core {

using ai_util::Json;

namespace {

enum class Mode { undecided, lines, whole };

// Proper beginnings of the thinking tags, longest first: held back from the visible text until
// it is clear whether a tag is arriving.
constexpr std::string_view kTagStarts[] = {"</think", "</thin", "</thi", "</th", "</t", "</",
                                           "<think",  "<thin",  "<thi",  "<th",  "<t",  "<"};

constexpr std::string_view kEndedEarly = "the stream ended before its end";

bool is_success(std::uint16_t status) noexcept { return status >= 200 && status <= 299; }

std::optional<AiUsage> usage_at(const Json* value) {
    return value ? usage_of(*value) : std::nullopt;
}

// The HTTP status that an Anthropic error type stands for; 200 keeps it inside the answer.
std::uint16_t status_of_error_type(const std::string* type) {
    if (!type) return 200;
    if (*type == "api_error") return 500;
    if (*type == "authentication_error") return 401;
    if (*type == "permission_error") return 403;
    if (*type == "rate_limit_error") return 429;
    if (*type == "overloaded_error") return 529;
    return 200;
}

// A long answer's room outlives its stream: the next stream's answer grows into pages already
// mapped rather than into fresh ones, each of which costs a fault as it is first written. One
// room is kept, the largest that came back, and none beyond kKeptRoom.
class SpareRoom {
public:
    static std::string take() {
        SpareRoom& spare = instance();
        const std::lock_guard lock(spare.mutex_);
        std::string room;
        room.swap(spare.room_);
        return room;
    }

    static void give(std::string& text) {
        constexpr std::size_t kWorthKeeping = 64 * 1024;
        constexpr std::size_t kKeptRoom = 4 << 20;
        if (text.capacity() < kWorthKeeping || text.capacity() > kKeptRoom) return;
        SpareRoom& spare = instance();
        const std::lock_guard lock(spare.mutex_);
        if (text.capacity() <= spare.room_.capacity()) return;
        text.clear();
        text.swap(spare.room_);
    }

private:
    // Never destroyed: a stream may end on another thread while the process exits.
    static SpareRoom& instance() {
        static auto* spare = new SpareRoom;
        return *spare;
    }

    std::mutex mutex_;
    std::string room_;
};

}  // namespace

struct AiStream::Source {
    bool by_tool = false;
    AiProtocol protocol = AiProtocol::openAi;  // by_http
    AiTool tool = AiTool::claude;              // by_tool
};

struct AiStream::State {
    Source source;
    std::uint16_t status = 200;
    Mode mode = Mode::undecided;
    std::string line;                   // bytes of the line being collected
    std::string raw;                    // the whole body, in whole mode
    // The "data:" payloads of the event being collected, joined by line breaks. Like `line`, it
    // keeps its room from one event to the next: reading an event allocates nothing.
    std::string data;
    bool has_data = false;
    AiEvent event;  // the last event read: its strings keep their room for the next
    std::string answer_text;            // thinking included
    // The visible text once it differs from answer_text's beginning; until then it is that
    // beginning, and a long answer is not kept twice.
    std::string shown;
    bool own_shown = false;
    // How much of answer_text `shown` was computed from, and whether a '<' came in it: until
    // one does, nothing can be thinking or a tag, and the shown text grows by what arrived.
    std::size_t shown_from = 0;
    bool tagged = false;
    bool rewritten = false;  // answer_text was replaced or cleared, not only added to
    // Where `shown` may differ from what the reader of `text_after` has: only appended to
    // beyond it since then.
    std::size_t unread_from = 0;
    std::optional<AiUsage> token_usage;
    std::optional<AiFailure> stream_error;
    bool done = false;
    bool cut_off = false;
    bool billed = false;  // a `claude` run paid through an API key reports its cost

    State() : answer_text(SpareRoom::take()) {}
    ~State() { SpareRoom::give(answer_text); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void take(std::string_view chunk);
    void end_line();
    void read_line(std::string_view bytes);
    void tool_line(const Json& document);
    static std::size_t blank_line_at(std::string_view chunk, std::size_t at);
    bool read_event_line(std::string_view bytes);
    void dispatch();
    void dispatch_payload(std::string_view joined);
    void read(const AiEvent& event);
    void anthropic(const Json& event);
    std::string visible() const;
    std::string_view shown_text() const;
    void rewriting();
    void end();
    AiAnswer answer();
    void show_final(std::optional<std::string> text);
};

// Holds the lock for a whole method. A fault that escapes while it is held leaves the state half
// updated, so every later call refuses to run.
class AiStream::Locked {
public:
    Locked(std::mutex& mutex, bool& poisoned)
        : lock_(mutex), poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {
        if (poisoned_) throw std::runtime_error("AiStream was left inconsistent by an earlier fault");
    }
    ~Locked() {
        if (std::uncaught_exceptions() > exceptions_) poisoned_ = true;
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    std::unique_lock<std::mutex> lock_;
    bool& poisoned_;
    int exceptions_;
};

void AiStream::State::take(std::string_view chunk) {
    while (!chunk.empty()) {
        if (mode == Mode::undecided) {
            const std::size_t first = chunk.find_first_not_of("\t\n\f\r ");
            if (first == std::string_view::npos) return;
            chunk.remove_prefix(first);
            if (source.by_tool)
                mode = Mode::lines;
            else if (!is_success(status))
                mode = Mode::whole;  // error responses are single documents, whatever they look like
            else
                mode = chunk.front() == '{' ? Mode::whole : Mode::lines;
        }
        if (mode == Mode::whole) {
            raw.append(chunk);
            return;
        }
        const std::size_t length = chunk.find('\n');
        if (length == std::string_view::npos) {
            line.append(chunk);
            return;
        }
        // A line that lies whole in the chunk is read where it lies, and an event of one line
        // that ends in the chunk too is read where it lies rather than copied out first.
        if (line.empty()) {
            const std::size_t blank = blank_line_at(chunk, length + 1);
            if (blank > 0 && read_event_line(chunk.substr(0, length))) {
                chunk.remove_prefix(length + 1 + blank);
                continue;
            }
            read_line(chunk.substr(0, length));
        } else {
            line.append(chunk.substr(0, length));
            end_line();
        }
        chunk.remove_prefix(length + 1);
    }
}

// The length of the empty line at `at`, its line break included; 0 when there is none there.
std::size_t AiStream::State::blank_line_at(std::string_view chunk, std::size_t at) {
    if (at < chunk.size() && chunk[at] == '\n') return 1;
    if (at + 1 < chunk.size() && chunk[at] == '\r' && chunk[at + 1] == '\n') return 2;
    return 0;
}

// An event whose one line is `bytes`, which its empty line follows: dispatched from where it
// lies. False, having read nothing, when it is not one the plain path reads the same way.
bool AiStream::State::read_event_line(std::string_view bytes) {
    if (source.by_tool || has_data) return false;
    if (bytes.ends_with('\r')) bytes.remove_suffix(1);
    if (!bytes.starts_with("data:") || !utf8::is_valid(bytes)) return false;
    std::string_view payload = bytes.substr(5);
    if (payload.starts_with(' ')) payload.remove_prefix(1);
    dispatch_payload(payload);
    return true;
}

void AiStream::State::end_line() {
    read_line(line);
    line.clear();
}

void AiStream::State::read_line(std::string_view bytes) {
    if (bytes.ends_with('\r')) bytes.remove_suffix(1);
    std::string fixed;
    std::string_view text = bytes;
    if (!utf8::is_valid(bytes)) {
        fixed = utf8::repaired(bytes);
        text = fixed;
    }

    if (source.by_tool) {
        tool_line(ai_util::parse_json(ai_util::trim(text)));
        return;
    }
    // Server-Sent Events. The event type always comes from the JSON payload, so "event:",
    // "id:", "retry:" and comment lines are not needed.
    if (text.empty()) {
        dispatch();
    } else if (text.starts_with("data:")) {
        std::string_view payload = text.substr(5);
        if (payload.starts_with(' ')) payload.remove_prefix(1);
        if (has_data) data += '\n';
        data.append(payload);
        has_data = true;
    }
}

void AiStream::State::tool_line(const Json& document) {
    if (source.tool == AiTool::codex) {
        if (ai_util::member_is(document, "type", "turn.completed")) {
            token_usage = usage_at(ai_util::member(document, "usage"));
            return;
        }
        const Json* item = ai_util::member(document, "item");
        if (item && ai_util::member_is(*item, "type", "agent_message")) {
            // The last agent message is the answer.
            if (const std::string* text = ai_util::string_member(*item, "text")) {
                rewriting();
                answer_text = *text;
            }
        }
        return;
    }
    if (ai_util::member_is(document, "type", "stream_event")) {
        const Json* event = ai_util::member(document, "event");
        if (event) anthropic(*event);
    } else if (ai_util::member_is(document, "type", "system") && ai_util::member_is(document, "subtype", "init")) {
        const std::string* key_source = ai_util::string_member(document, "apiKeySource");
        if (key_source && *key_source != "none") billed = true;
    } else if (ai_util::member_is(document, "type", "result")) {
        if (auto usage = usage_at(ai_util::member(document, "usage"))) {
            const Json* cost = ai_util::member(document, "total_cost_usd");
            usage->cost = billed && cost && cost->is_number() ? std::optional<double>(cost->get<double>())
                                                              : std::nullopt;
            token_usage = usage;
        }
    }
}

void AiStream::State::dispatch() {
    if (!has_data) return;
    has_data = false;
    const struct Emptied {
        std::string& text;
        ~Emptied() { text.clear(); }
    } emptied{data};
    dispatch_payload(data);
}

void AiStream::State::dispatch_payload(std::string_view joined) {
    // An object is never the end marker, whatever space trimming takes off its ends.
    if (!joined.starts_with('{') && ai_util::trim(joined) == "[DONE]") {
        done = true;
        return;
    }
    if (source.by_tool) return;
    // Each line was made valid UTF-8 as it was read. An event's text goes straight into the
    // answer, where the protocol reads it.
    std::string* content = source.protocol == AiProtocol::openAi ? &answer_text : nullptr;
    if (read_valid_ai_event(joined, event, content)) {
        read(event);
        return;
    }
    const Json document = ai_util::parse_json(joined);
    if (document.is_null()) return;

    if (const Json* error = ai_util::member(document, "error"); error && !error->is_null()) {
        const std::uint16_t error_status = status_of_error_type(ai_util::string_member(*error, "type"));
        stream_error = failure(error_status, document, joined);
        done = true;
        return;
    }
    if (source.protocol == AiProtocol::anthropic) {
        anthropic(document);
        return;
    }

    std::optional<AiUsage> usage = usage_at(ai_util::member(document, "usage"));
    if (!usage) {
        if (const Json* groq = ai_util::member(document, "x_groq")) usage = usage_at(ai_util::member(*groq, "usage"));
    }
    if (usage) token_usage = usage;

    const Json* choices = ai_util::member(document, "choices");
    if (!choices || !choices->is_array() || choices->empty()) return;
    const Json& choice = choices->front();
    if (const Json* delta = ai_util::member(choice, "delta"))
        if (const std::string* content = ai_util::string_member(*delta, "content")) append_growing(answer_text, *content);
    if (const std::string* reason = ai_util::string_member(choice, "finish_reason")) {
        if (*reason == "length")
            cut_off = true;
        else
            done = true;
    }
}

// The same steps as for a whole document, for an event that has no error and no usage.
void AiStream::State::read(const AiEvent& event) {
    if (source.protocol == AiProtocol::anthropic) {
        if (!event.type) return;
        if (*event.type == "message_start") {
            rewriting();
            answer_text.clear();
        } else if (*event.type == "content_block_delta") {
            if (event.delta_type == "text_delta" && event.delta_text) append_growing(answer_text, *event.delta_text);
        } else if (*event.type == "message_delta") {
            if (event.stop_reason == "max_tokens") cut_off = true;
        } else if (*event.type == "message_stop") {
            done = true;
        }
        return;
    }
    if (!event.has_choice) return;
    if (event.content) append_growing(answer_text, *event.content);
    if (event.finish_reason) {
        if (*event.finish_reason == "length")
            cut_off = true;
        else
            done = true;
    }
}

void AiStream::State::anthropic(const Json& event) {
    std::optional<AiUsage> usage;
    if (const Json* message = ai_util::member(event, "message")) usage = usage_at(ai_util::member(*message, "usage"));
    if (!usage) usage = usage_at(ai_util::member(event, "usage"));
    if (usage) {
        // Events report running totals, some only part of them: keep the largest of each.
        if (!token_usage) {
            token_usage = usage;
        } else {
            token_usage->input = std::max(token_usage->input, usage->input);
            token_usage->output = std::max(token_usage->output, usage->output);
        }
        token_usage->cost.reset();
    }

    const std::string* type = ai_util::string_member(event, "type");
    if (!type) return;
    if (*type == "message_start") {
        rewriting();
        answer_text.clear();
    } else if (*type == "content_block_delta") {
        const Json* delta = ai_util::member(event, "delta");
        if (delta && ai_util::member_is(*delta, "type", "text_delta"))
            if (const std::string* text = ai_util::string_member(*delta, "text")) append_growing(answer_text, *text);
    } else if (*type == "message_delta") {
        const Json* delta = ai_util::member(event, "delta");
        if (delta && ai_util::member_is(*delta, "stop_reason", "max_tokens")) cut_off = true;
    } else if (*type == "message_stop") {
        done = true;
    }
}

std::string_view AiStream::State::shown_text() const {
    return own_shown ? std::string_view(shown) : std::string_view(answer_text).substr(0, shown_from);
}

// Before answer_text is replaced or cleared: the shown text it held becomes its own.
void AiStream::State::rewriting() {
    if (!own_shown && shown_from > 0) {
        shown.assign(answer_text, 0, shown_from);
        own_shown = true;
    }
    rewritten = true;
}

std::string AiStream::State::visible() const {
    std::string text = without_reasoning(answer_text);
    for (std::string_view start : kTagStarts) {
        if (text.ends_with(start)) {
            text.resize(text.size() - start.size());
            break;
        }
    }
    return text;
}

AiStream::AiStream(Source source, std::uint16_t status) : state_(std::make_unique<State>()) {
    state_->source = source;
    state_->status = status;
}

AiStream::AiStream(AiProtocol protocol, std::uint16_t status)
    : AiStream(Source{.by_tool = false, .protocol = protocol}, status) {}

AiStream AiStream::tool(AiTool tool) {
    return AiStream(Source{.by_tool = true, .tool = tool}, 200);
}

AiStream::~AiStream() = default;

bool AiStream::feed(ByteView chunk) {
    Locked locked(mutex_, poisoned_);
    State& s = *state_;
    s.take({reinterpret_cast<const char*>(chunk.data()), chunk.size()});
    // Recomputing the whole text for every chunk made a long answer quadratic.
    if (!s.rewritten && s.answer_text.size() == s.shown_from) return false;
    if (!s.rewritten && !s.tagged && s.answer_text.find('<', s.shown_from) == std::string::npos) {
        if (s.own_shown) s.shown.append(s.answer_text, s.shown_from);
        s.shown_from = s.answer_text.size();
        return true;
    }
    // The text shown so far: its own copy, or answer_text's beginning, which was only added to.
    std::string before_owned;
    std::string_view before;
    if (s.own_shown) {
        before_owned = std::move(s.shown);
        before = before_owned;
    } else {
        before = std::string_view(s.answer_text).substr(0, s.shown_from);
    }
    s.rewritten = false;
    s.tagged = s.answer_text.find('<') != std::string::npos;
    s.shown_from = s.answer_text.size();
    // Without a '<' nothing is thinking or a tag: the whole answer is shown.
    s.own_shown = s.tagged;
    s.shown = s.tagged ? s.visible() : std::string();
    const std::string_view now = s.shown_text();
    if (now == before) return false;
    const auto differs = std::mismatch(now.begin(), now.end(), before.begin(), before.end()).first;
    s.unread_from = std::min(s.unread_from, std::size_t(differs - now.begin()));
    return true;
}

std::string AiStream::text() const {
    Locked locked(mutex_, poisoned_);
    return std::string(state_->shown_text());
}

AiTextTail AiStream::text_after(std::uint64_t known) {
    AiTextTail out{};
    text_after(known, [&](std::uint64_t kept, std::string_view added) { out = AiTextTail{kept, std::string(added)}; });
    return out;
}

void AiStream::text_after(std::uint64_t known, const std::function<void(std::uint64_t, std::string_view)>& take) {
    Locked locked(mutex_, poisoned_);
    State& s = *state_;
    const std::string_view shown = s.shown_text();
    std::size_t kept = std::min({std::size_t(std::min<std::uint64_t>(known, SIZE_MAX)), s.unread_from, shown.size()});
    // A character that changed in its last bytes is handed over whole.
    while (kept > 0 && kept < shown.size() && (static_cast<unsigned char>(shown[kept]) & 0xC0) == 0x80) --kept;
    take(kept, shown.substr(kept));
    s.unread_from = shown.size();
}

std::optional<AiUsage> AiStream::usage() const {
    Locked locked(mutex_, poisoned_);
    const State& s = *state_;
    if (s.mode == Mode::lines) return s.token_usage;
    const Json document = ai_util::parse_json(s.raw);
    return usage_at(ai_util::member(document, "usage"));
}

// A last line or event without its terminator still counts.
void AiStream::State::end() {
    if (mode != Mode::lines) return;
    if (!line.empty()) end_line();
    dispatch();
}

AiAnswer AiStream::State::answer() {
    if (mode != Mode::lines) {
        const AiProtocol protocol = source.by_tool ? AiProtocol::openAi : source.protocol;
        return ai_answer(protocol, status, utf8::repaired(raw));
    }
    if (stream_error) return AiAnswer{*stream_error};
    if (cut_off) return AiAnswer::truncated();
    if (done) return ai_text_answer(answer_text);
    return AiAnswer::failed(AiErrorKind::other, std::string(kEndedEarly));
}

// The visible text becomes the answer's text: `text`, or without it the whole of answer_text.
void AiStream::State::show_final(std::optional<std::string> text) {
    const std::string_view before = shown_text();
    const std::string_view now = text ? std::string_view(*text) : std::string_view(answer_text);
    // Views of the same bytes agree as far as both go, however long the answer.
    const std::size_t same = before.data() == now.data()
                                 ? std::min(before.size(), now.size())
                                 : std::size_t(std::mismatch(now.begin(), now.end(), before.begin(), before.end()).first - now.begin());
    unread_from = std::min(unread_from, same);
    own_shown = text.has_value();
    shown = text ? std::move(*text) : std::string();
    tagged = own_shown;
    rewritten = false;
    shown_from = answer_text.size();
}

AiAnswer AiStream::finish() {
    Locked locked(mutex_, poisoned_);
    state_->end();
    return state_->answer();
}

AiAnswer AiStream::finish_shown() {
    Locked locked(mutex_, poisoned_);
    State& s = *state_;
    s.end();
    // Without a '<' nothing is thinking: the answer's text is answer_text itself, and the
    // visible text can point into it rather than copy it.
    if (s.mode == Mode::lines && !s.stream_error && !s.cut_off && s.done &&
        s.answer_text.find('<') == std::string::npos) {
        if (ai_util::is_blank(s.answer_text)) return AiAnswer::failed(AiErrorKind::empty, "");
        s.show_final(std::nullopt);
        return AiAnswer::text("");
    }
    AiAnswer answer = s.answer();
    if (auto* text = std::get_if<AiAnswer::Text>(&answer.value)) {
        s.show_final(std::move(text->text));
        text->text.clear();
    }
    return answer;
}

}  // namespace tovra::core

// ai_answer.cpp - whole answers, model lists, failures, usage, key masking and thinking removal.
#include "ai/ai_answer.hpp"

#include <algorithm>

#include "ai/ai_json.hpp"
#include "ai/ai_limits.hpp"
#include "ai/ai_text.hpp"

namespace tovra::core {

using ai_util::Json;

namespace {

// OpenAI secret keys begin with this; the rest of the key is masked.
constexpr std::string_view kKeyPrefix = "sk-";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

constexpr std::string_view kThinkOpen = "<think>";
constexpr std::string_view kThinkClose = "</think>";

// "*" belongs to the run, so a key that arrives partly masked, such as "sk-ab**yz", is replaced as
// a whole and its tail does not stay visible.
bool is_key_char(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '*' || c == '-';
}

// 429 is not in this list because kind_for decides it by the error code.
bool is_busy_status(std::uint32_t status) noexcept {
    switch (status) {
        case 408: case 500: case 502: case 503: case 504:
        case 520: case 521: case 522: case 523: case 524: case 529:
            return true;
        default:
            return false;
    }
}

// The order matters. The credit phrase outranks the status, so a 400 that speaks of the credit
// balance is `credit` and not `other`.
AiErrorKind kind_for(std::uint32_t status, std::string_view message, const std::string* code) {
    if (ai_util::contains(message, "credit balance")) return AiErrorKind::credit;
    if (status == 401 || status == 403) return AiErrorKind::key;
    if (status == 402) return AiErrorKind::credit;
    // 401, 402 and 403 are settled above, so the rest up to 407 is `other`, including a 2xx status
    // whose error carried no usable code.
    if (status <= 407) return AiErrorKind::other;
    if (is_busy_status(status)) return AiErrorKind::busy;
    // 429 normally means too many requests, but with the code "insufficient_quota" it is a matter
    // of credit.
    if (status == 429) return code && *code == "insufficient_quota" ? AiErrorKind::credit : AiErrorKind::busy;
    return AiErrorKind::other;
}

}  // namespace

// Reasoning is removed before the blank test, so an answer made up only of thinking is reported as
// empty.
AiAnswer ai_text_answer(std::string_view text) {
    std::string visible = without_reasoning(text);
    if (ai_util::is_blank(visible)) return AiAnswer::failed(AiErrorKind::empty, "");
    return AiAnswer::text(std::move(visible));
}

// ai_answer and ai_models call this before they read any content; no value means they may go on.
// The message is the error's "message", else the error itself when it is a string, else the raw
// body.
std::optional<AiFailure> failure(std::uint16_t status, const Json& document, std::string_view raw) {
    const Json* error = ai_util::member(document, "error");
    // A null "error" counts as no error; otherwise a 2xx answer that carries the member as null
    // would fail.
    if (error && error->is_null()) error = nullptr;
    const bool success = status >= 200 && status <= 299;
    if (success && !error) return std::nullopt;

    std::string_view message = raw;
    const std::string* code = nullptr;
    std::uint32_t effective = status;
    if (error) {
        if (const std::string* m = ai_util::string_member(*error, "message"))
            message = *m;
        else if (error->is_string())
            message = error->get_ref<const std::string&>();
        code = ai_util::string_member(*error, "code");
        if (!code) code = ai_util::string_member(*error, "type");
        if (success) {
            // An error inside a successful answer may carry the real HTTP status as its code.
            if (const Json* c = ai_util::member(*error, "code")) {
                // The bound keeps the number within 16 bits, like a real status. Status 200 with
                // an error code of 429 is judged as 429 and becomes `busy`; judged as 200 it would
                // be `other`.
                if (auto n = ai_util::as_count(*c); n && *n < 65536) effective = static_cast<std::uint32_t>(*n);
            }
        }
    }
    // The kind is judged from the full message, so a phrase beyond the cut that redact makes still
    // counts.
    return AiFailure{kind_for(effective, message, code), redact(message)};
}

std::optional<AiUsage> usage_of(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto count = [&](const char* key) -> std::uint64_t {
        const Json* m = ai_util::member(value, key);
        return m ? ai_util::as_count(*m).value_or(0) : 0;
    };
    AiUsage usage;
    // Adds up the names used by both protocols, with an absent one counting 0. An "input_tokens"
    // of 10 and a "cache_read_input_tokens" of 90 give 100.
    usage.input = count("prompt_tokens") + count("input_tokens") + count("cache_creation_input_tokens") +
                  count("cache_read_input_tokens");
    usage.output = count("completion_tokens") + count("output_tokens");
    // No tokens means no usage, even when a cost is present.
    if (usage.input + usage.output == 0) return std::nullopt;
    if (const Json* cost = ai_util::member(value, "cost"); cost && cost->is_number())
        usage.cost = cost->get<double>();
    return usage;
}

std::string redact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    // Copies the text between matches and replaces each key run: "key sk-abc1!" becomes "key
    // sk-…!".
    for (std::size_t at; (at = text.find(kKeyPrefix, i)) != std::string_view::npos;) {
        out.append(text.substr(i, at - i));
        out.append(kKeyPrefix);
        out.append(kEllipsis);
        i = at + kKeyPrefix.size();
        while (i < text.size() && is_key_char(text[i])) ++i;
    }
    out.append(text.substr(i));
    // The cut comes after masking, so the limit applies to the masked text.
    out.resize(ai_util::first_chars(out, kAiMessageChars).size());
    return out;
}

std::string without_reasoning(std::string_view text) {
    // A text that begins inside its thinking: everything up to the first close goes.
    const std::size_t first_close = text.find(kThinkClose);
    // Applies only when no open tag precedes the first close: "plan</think> Hi" becomes "Hi". With
    // an open tag before it, the close belongs to a block that the loop below removes.
    if (first_close != std::string_view::npos && !ai_util::contains(text.substr(0, first_close), kThinkOpen))
        text = ai_util::trim_start(text.substr(first_close + kThinkClose.size()));

    std::string out;
    std::size_t i = 0;
    for (;;) {
        const std::size_t open = text.find(kThinkOpen, i);
        if (open == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        // Keeps what stands before the block. "a<think>b</think> c" gives "ac", and the unfinished
        // "a<think>b" gives "a".
        out.append(text.substr(i, open - i));
        const std::size_t close = text.find(kThinkClose, open + kThinkOpen.size());
        if (close == std::string_view::npos) break;  // an unfinished block hides the rest
        i = close + kThinkClose.size();
        while (std::size_t n = ai_util::white_space_at(text, i)) i += n;
    }
    return out;
}

AiAnswer ai_answer(AiProtocol protocol, std::uint16_t status, std::string_view body) {
    const Json document = ai_util::parse_json(body);
    if (auto f = failure(status, document, body)) return AiAnswer{*f};

    std::string text;
    bool cut_off = false;
    if (protocol == AiProtocol::anthropic) {
        if (const Json* content = ai_util::member(document, "content"); content && content->is_array()) {
            for (const Json& block : *content) {
                // Text blocks are joined with nothing between them; blocks of other types are
                // skipped.
                if (!ai_util::member_is(block, "type", "text")) continue;
                if (const std::string* t = ai_util::string_member(block, "text")) text += *t;
            }
        }
        cut_off = ai_util::member_is(document, "stop_reason", "max_tokens");
    } else {
        const Json* choices = ai_util::member(document, "choices");
        if (choices && choices->is_array() && !choices->empty()) {
            // Only the first choice is read. The emptiness test above must stay, since front()
            // needs an element.
            const Json& choice = choices->front();
            if (const Json* message = ai_util::member(choice, "message"))
                if (const std::string* t = ai_util::string_member(*message, "content")) text = *t;
            cut_off = ai_util::member_is(choice, "finish_reason", "length");
        }
    }
    // Tested before the text is, so an answer that hit the limit without any visible text is
    // `truncated` and not `empty`.
    if (cut_off) return AiAnswer::truncated();
    return ai_text_answer(text);
}

AiModels ai_models(std::uint16_t status, std::string_view body) {
    const Json document = ai_util::parse_json(body);
    if (auto f = failure(status, document, body)) return AiModels{*f};

    const Json* data = ai_util::member(document, "data");
    // A successful status without a "data" array is still a failure, with the masked body as its
    // message.
    if (!data || !data->is_array()) return AiModels::failed(AiErrorKind::other, redact(body));
    std::vector<std::string> models;
    for (const Json& entry : *data) {
        const std::string* id = ai_util::string_member(entry, "id");
        // The lower-case copy serves only the test; the id is listed in its own spelling.
        if (id && !ai_util::contains(ai_util::lower(*id), "embed")) models.push_back(*id);
    }
    std::sort(models.begin(), models.end());
    return AiModels::listed(std::move(models));
}

}  // namespace tovra::core

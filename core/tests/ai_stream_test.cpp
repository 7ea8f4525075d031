// The stream reader: every kind of input, fed in any chunking, and its end states.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ai/ai_stream.hpp"
#include "ai_test_support.hpp"

using namespace tovra::core;

namespace {

// Feeds recorded and hand-written output of services and tools to AiStream and checks the visible
// text, the final answer and the token usage. A stream can be read in two ways: whole, with text()
// and finish(), or by changes, with text_after() and finish_shown(), which a reader applies to its
// own copy. The run helper drives both on separate streams and demands the same answer. The tests
// then vary one thing at a time: chunk borders, JSON spelling, thinking tags, restarted messages,
// length and the way a stream ends.
constexpr const char* kEndedEarly = "the stream ended before its end";

using Make = std::function<std::unique_ptr<AiStream>()>;

// Returns a factory and not a stream, because a case needs a fresh stream for each run: feeding
// changes it, and run() takes two. Capturing by value lets the factory outlive these arguments.
Make http(AiProtocol protocol, std::uint16_t status) {
    return [=] { return std::make_unique<AiStream>(protocol, status); };
}
// Given that AiStream::tool returns by value, new constructs the stream directly from that result
// without a copy or move. make_unique would bind the result to a reference and then need one.
Make tool(AiTool t) {
    return [=] { return std::unique_ptr<AiStream>(new AiStream(AiStream::tool(t))); };
}

// The text is what was visible before the end, and the answer has its own text, which may be
// longer once the end settles pending input. The defaulted comparison covers the three members, so
// a difference in usage alone fails a case too.
struct Outcome {
    std::string text;
    AiAnswer answer;
    std::optional<AiUsage> usage;
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Outcome. It makes failures print readable text instead of raw bytes.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "text \"" << o.text << "\", ";
    PrintTo(o.answer, os);
    *os << ", " << testing::PrintToString(o.usage);
}

// Cuts the copy to the first tail.kept bytes, then appends. With "Hello" and a tail of 2 and "y"
// the result is "Hey". The check comes first because resize beyond the end would pad with zero
// bytes. ASSERT_LE leaves only this helper on failure, not the test that called it.
void catch_up(std::string& text, const AiTextTail& tail) {
    ASSERT_LE(tail.kept, text.size());
    text.resize(tail.kept);
    text += tail.added;
}

/// finish_shown's outcome, a text answer's text taken as its reader takes it: `read` holds
/// what the reader had before.
AiAnswer finish_read(AiStream& stream, std::string read) {
    // finish_shown has to come before text_after: ending the stream can release text that was held
    // back, or change what is shown, and only then does the tail lead to the answer's text.
    AiAnswer answer = stream.finish_shown();
    if (auto* text = std::get_if<AiAnswer::Text>(&answer.value)) {
        // The answer arrives with an empty text, and the reader completes its own copy from the
        // tail. That copy is then put into the answer, so that the result can be compared directly
        // with what finish() returns on another stream.
        EXPECT_EQ(text->text, "") << "a text answer carries its text";
        catch_up(read, stream.text_after(read.size()));
        EXPECT_EQ(read, stream.text());
        text->text = read;
    }
    return answer;
}

Outcome run(const Make& make, const std::vector<std::string_view>& chunks) {
    // Two streams are needed because finish_shown may alter the visible text, which would disturb
    // the text() and finish() results taken from the first one.
    auto stream = make();
    // A second stream read as the client reads it: the changes after each chunk, then the end.
    auto shown = make();
    std::string read;
    for (std::string_view chunk : chunks) {
        stream->feed(as_bytes(chunk));
        shown->feed(as_bytes(chunk));
        catch_up(read, shown->text_after(read.size()));
    }
    // A braced list is evaluated from left to right, so the text is taken before finish() runs and
    // usage after it. The expected outcomes rely on this: input still pending at the end shows up
    // in the answer but not in the text.
    Outcome o{stream->text(), stream->finish(), stream->usage()};
    EXPECT_EQ(stream->finish(), o.answer) << "a second finish differs";
    // `read` is passed by value, so both calls start from the copy as it was before the end. The
    // second one therefore also checks that a reader that is behind can still catch up after the
    // stream has finished.
    EXPECT_EQ(finish_read(*shown, read), o.answer) << "finish_shown differs";
    EXPECT_EQ(finish_read(*shown, read), o.answer) << "a second finish_shown differs";
    return o;
}

std::string replace_all(std::string s, std::string_view from, std::string_view to) {
    // Moving past the replacement matters when it contains the searched text: turning "\n" into
    // "\r\n" would otherwise find the same line feed again without end. The searched text must not
    // be empty, since that matches everywhere.
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// The result tells whether the visible text changed, which is why some tests below check it and
// others ignore it.
bool feed(AiStream& s, std::string_view chunk) { return s.feed(as_bytes(chunk)); }

// The blank line completes the event. Without it the payload stays pending until more input or the
// end of the stream arrives.
std::string sse(std::string_view payload) { return "data: " + std::string(payload) + "\n\n"; }

std::string openai_delta(std::string_view content) {
    return sse(R"({"choices":[{"delta":{"content":")" + std::string(content) + R"("},"finish_reason":null}]})");
}

}  // namespace

TEST(AiStream, ChunkingNeverChangesTheOutcome) {
    const std::string openai = ai_test::fixture("openai.sse");
    const Outcome openai_want{"Gr\xC3\xBC\xC3\x9F dich \xF0\x9F\x91\x8B", AiAnswer::text("Gr\xC3\xBC\xC3\x9F dich \xF0\x9F\x91\x8B"),
                              AiUsage{12, 7, 0.5}};
    // Sent with status 401, where the event framing is not interpreted: the expected message is
    // the raw body, "data: " included, with the part after "sk-" replaced by an ellipsis.
    const std::string error_body = sse(R"({"error":{"message":"Invalid sk-123"}})");
    struct Case {
        const char* name;
        Make make;
        std::string bytes;
        Outcome want;
    };
    // The visible text and the answer differ on purpose in some rows. An event without its closing
    // blank line adds its text only at the end, a whole JSON document shows nothing until then,
    // and the codex fixture shows text yet ends as a failure. Replacing the line ends or dropping
    // the space after "data:" must leave the outcome of the fixture unchanged.
    const Case cases[] = {
        {"openai events", http(AiProtocol::openAi, 200), openai, openai_want},
        {"openai events, CR LF", http(AiProtocol::openAi, 200), replace_all(openai, "\n", "\r\n"), openai_want},
        {"openai events, no space after data:", http(AiProtocol::openAi, 200), replace_all(openai, "data: ", "data:"),
         openai_want},
        {"openai events: other fields, data over two lines, escapes, mixed line ends, no end after the last",
         http(AiProtocol::openAi, 200),
         ": ping\nevent: message\nid: 1\n"
         "data: {\"choices\":[{\"delta\":\n"
         "data: {\"content\":\"Gr\\u00fc\\u00df \"}}]}\n\n"
         "retry: 100\r\n"
         "data:{\"choices\":[{\"delta\":{\"content\":\"dich \\ud83d\\udc4b\\n\"}}]}\r\n\r\n"
         "data: {\"choices\":[{\"delta\":{\"content\":\"\xC3\xA4\"},\"finish_reason\":\"stop\"}]}",
         // The last event counts once the stream ends.
         {"Gr\xC3\xBC\xC3\x9F dich \xF0\x9F\x91\x8B\n", AiAnswer::text("Gr\xC3\xBC\xC3\x9F dich \xF0\x9F\x91\x8B\n\xC3\xA4"),
          std::nullopt}},
        {"openai events: a broken character in an event's one line", http(AiProtocol::openAi, 200),
         "data: {\"choices\":[{\"delta\":{\"content\":\"a\xC3" "b\"}}]}\n\ndata: [DONE]\n\n",
         {"a\xEF\xBF\xBD" "b", AiAnswer::text("a\xEF\xBF\xBD" "b"), std::nullopt}},
        {"anthropic events", http(AiProtocol::anthropic, 200), ai_test::fixture("anthropic.sse"),
         {"Hello, w\xC3\xB6rld", AiAnswer::text("Hello, w\xC3\xB6rld"), AiUsage{20, 57, std::nullopt}}},
        {"whole document", http(AiProtocol::openAi, 200), ai_test::fixture("whole.json"),
         {"", AiAnswer::text("Whole answer"), AiUsage{3, 2, std::nullopt}}},
        {"error status", http(AiProtocol::openAi, 401), error_body,
         {"", AiAnswer::failed(AiErrorKind::key, R"(data: {"error":{"message":"Invalid sk-)" "\xE2\x80\xA6" R"("}})" "\n\n"),
          std::nullopt}},
        {"claude lines", tool(AiTool::claude), ai_test::fixture("claude.jsonl"),
         {"Bonjour \xC3\xA0 tous", AiAnswer::text("Bonjour \xC3\xA0 tous"), AiUsage{105, 9, 0.0123}}},
        {"codex lines", tool(AiTool::codex), ai_test::fixture("codex.jsonl"),
         {"Second \xE2\x9C\x93", AiAnswer::failed(AiErrorKind::other, kEndedEarly), AiUsage{40, 8, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view bytes = c.bytes;
        EXPECT_EQ(run(c.make, {bytes}), c.want);

        // One-byte chunks cut through multi-byte characters, escapes and line ends alike. The
        // views point into c.bytes, which outlives the calls.
        std::vector<std::string_view> single;
        for (std::size_t i = 0; i < bytes.size(); ++i) single.push_back(bytes.substr(i, 1));
        EXPECT_EQ(run(c.make, single), c.want) << "byte by byte";

        // Includes 0 and the full size, so an empty chunk at either end is covered too. An input
        // of n bytes takes n + 1 runs.
        for (std::size_t at = 0; at <= bytes.size(); ++at) {
            const Outcome got = run(c.make, {bytes.substr(0, at), bytes.substr(at)});
            if (got != c.want) {
                ADD_FAILURE() << "split at " << at << ": " << testing::PrintToString(got);
                // One failing split is enough for a case; the loop goes on with the next case
                // instead of reporting more positions.
                break;
            }
        }
    }
}

// Events are read without a whole JSON document when they are plain; every spelling must read as
// a strict parser reads it, and what such a parser refuses is passed over.
TEST(AiStream, EventsReadAsStrictJson) {
    struct Case {
        const char* name;
        AiProtocol protocol;
        std::string payload;
        std::string text;
        // Set where the payload reports that the length limit was reached. The expected answer is
        // then truncated, even if text was read.
        bool cut = false;
        std::optional<AiUsage> usage = std::nullopt;
    };
    // One hundred lists nested in each other, which is valid JSON. It sits in a member the stream
    // has no use for and must not stop the text beside it from being read.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    // Rows with an empty text cover two situations: valid JSON whose members have the wrong type,
    // and input a strict parser refuses. Numbers show the border: a 30-digit integer is accepted,
    // but 1e400 exceeds the range of a double and spoils the event. In the first row the zero byte
    // is appended as a character, because a string built from a literal would stop there.
    const Case cases[] = {
        {"escapes", AiProtocol::openAi,
         R"({"choices":[{"delta":{"content":"a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\udc4b\u0000x"}}]})",
         std::string("a\"b\\c/d\b\f\n\r\t\xC3\xA9\xF0\x9F\x91\x8B") + '\0' + "x"},
        {"white space everywhere", AiProtocol::openAi,
         " {\t\"choices\" :\r [ { \"delta\" : { \"content\" : \"x\" } } ] } ", "x"},
        {"a repeated member: the last one counts", AiProtocol::openAi,
         R"({"choices":[{"delta":{"content":"a","content":"b"}}]})", "b"},
        {"a repeated list of choices", AiProtocol::openAi,
         R"({"choices":[{"delta":{"content":"a"}}],"choices":[{"delta":{"content":"b"}}]})", "b"},
        {"an escaped member name", AiProtocol::openAi, R"({"choices":[{"delta":{"\u0063ontent":"k"}}]})", "k"},
        {"only the first choice", AiProtocol::openAi,
         R"({"choices":[{"delta":{"content":"a"}},{"delta":{"content":"b"}}]})", "a"},
        {"other members of any shape", AiProtocol::openAi,
         R"({"id":"x","n":-0.5,"big":123456789012345678901234567890,"e":1E+2,"t":true,"f":false,"z":null,)"
         R"("o":{"content":"no"},"choices":[{"index":0,"delta":{"role":"assistant","content":"x","extra":[1,{}]},"logprobs":null}]})",
         "x"},
        {"a deep member", AiProtocol::openAi, R"({"d":)" + deep + R"(,"choices":[{"delta":{"content":"x"}}]})", "x"},
        {"an error of null", AiProtocol::openAi, R"({"error":null,"choices":[{"delta":{"content":"x"}}]})", "x"},
        {"usage beside text", AiProtocol::openAi,
         R"({"choices":[{"delta":{"content":"x"}}],"usage":{"prompt_tokens":1,"completion_tokens":2}})", "x", false,
         AiUsage{1, 2, std::nullopt}},
        {"a finish reason of length", AiProtocol::openAi,
         R"({"choices":[{"delta":{"content":"x"},"finish_reason":"length"}]})", "x", true},
        {"content that is no string", AiProtocol::openAi, R"({"choices":[{"delta":{"content":5}}]})", ""},
        {"choices that are no list", AiProtocol::openAi, R"({"choices":{"delta":{"content":"x"}}})", ""},
        {"a choice that is no object", AiProtocol::openAi, R"({"choices":["x"]})", ""},
        {"a list at the top", AiProtocol::openAi, R"([{"choices":[{"delta":{"content":"x"}}]}])", ""},
        {"a lone surrogate", AiProtocol::openAi, R"({"choices":[{"delta":{"content":"\ud800x"}}]})", ""},
        {"a low surrogate first", AiProtocol::openAi, R"({"choices":[{"delta":{"content":"\udc4b"}}]})", ""},
        {"an unknown escape", AiProtocol::openAi, R"({"choices":[{"delta":{"content":"\x"}}]})", ""},
        {"a raw tab in a string", AiProtocol::openAi, "{\"choices\":[{\"delta\":{\"content\":\"a\tb\"}}]}", ""},
        {"a trailing comma", AiProtocol::openAi, R"({"choices":[{"delta":{"content":"x"}},]})", ""},
        {"text after the document", AiProtocol::openAi, R"({"choices":[{"delta":{"content":"x"}}]} x)", ""},
        {"a leading zero", AiProtocol::openAi, R"({"n":01,"choices":[{"delta":{"content":"x"}}]})", ""},
        {"a number out of range", AiProtocol::openAi, R"({"n":1e400,"choices":[{"delta":{"content":"x"}}]})", ""},
        {"a byte-order mark", AiProtocol::openAi, "\xEF\xBB\xBF{\"choices\":[{\"delta\":{\"content\":\"x\"}}]}", ""},
        {"single quotes", AiProtocol::openAi, R"({'choices':[{'delta':{'content':'x'}}]})", ""},
        {"anthropic text", AiProtocol::anthropic,
         R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"a\u00e9"}})", "a\xC3\xA9"},
        {"anthropic, other delta", AiProtocol::anthropic,
         R"({"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{}"}})", ""},
        {"anthropic, a repeated type", AiProtocol::anthropic,
         R"({"type":"ping","type":"content_block_delta","delta":{"type":"text_delta","text":"x"}})", "x"},
        {"anthropic, cut off", AiProtocol::anthropic,
         R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"}})", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome got = run(http(c.protocol, 200), {sse(c.payload) + sse("[DONE]")});
        // Being cut off outranks the text. As "[DONE]" is always sent here, a stream without text
        // ends as empty and not as broken off.
        const AiAnswer answer = c.cut ? AiAnswer::truncated()
                                : c.text.empty() ? AiAnswer::failed(AiErrorKind::empty, "")
                                                 : AiAnswer::text(c.text);
        EXPECT_EQ(got, (Outcome{c.text, answer, c.usage}));
        // The second pass puts an openAi event in front, which an anthropic stream would not read
        // as text.
        if (c.protocol != AiProtocol::openAi) continue;
        // After text already read: an event passed over, or read again in full, leaves it be.
        const Outcome after = run(http(c.protocol, 200), {openai_delta("pre ") + sse(c.payload) + sse("[DONE]")});
        // The earlier text makes the result non-empty, so a payload that is passed over now ends
        // as a normal answer holding just "pre ".
        const std::string text = "pre " + c.text;
        EXPECT_EQ(after, (Outcome{text, c.cut ? AiAnswer::truncated() : AiAnswer::text(text), c.usage}));
    }
}

TEST(AiStream, FeedReportsOnlyVisibleChanges) {
    AiStream s(AiProtocol::openAi, 200);
    EXPECT_TRUE(feed(s, openai_delta("Hel")));
    EXPECT_TRUE(feed(s, openai_delta("lo")));
    // A well-formed event with an empty delta is read but adds nothing to show, so the caller is
    // told there is no change.
    EXPECT_FALSE(feed(s, sse(R"({"choices":[{"delta":{},"finish_reason":null}]})")));
    EXPECT_FALSE(feed(s, sse("[DONE]")));
    EXPECT_EQ(s.text(), "Hello");
    EXPECT_EQ(s.finish(), AiAnswer::text("Hello"));
}

TEST(AiStream, ThinkingStaysHiddenWhileItArrives) {
    AiStream s(AiProtocol::openAi, 200);
    EXPECT_TRUE(feed(s, openai_delta("Hi ")));
    // "<thi" may still become "<think>", so it is held back and the visible text stays as it was.
    // Showing it at once would mean taking it away again later.
    EXPECT_FALSE(feed(s, openai_delta("<thi")));
    EXPECT_EQ(s.text(), "Hi ");
    EXPECT_FALSE(feed(s, openai_delta("nk>secret")));
    // The closing tag is split as well. Until it is complete, what arrives still counts as
    // thinking.
    EXPECT_FALSE(feed(s, openai_delta(" plan </thi")));
    EXPECT_EQ(s.text(), "Hi ");
    EXPECT_TRUE(feed(s, openai_delta("nk> there <")));
    // "Hi " and " there " meet with one space, not two: white space straight after a closed
    // thinking block is dropped. The final "<" is held back again.
    EXPECT_EQ(s.text(), "Hi there ");
    // With "/b>" the held "<" turns out not to start a thinking tag, so both parts appear
    // together.
    EXPECT_TRUE(feed(s, openai_delta("/b>")));
    EXPECT_EQ(s.text(), "Hi there </b>");
}

// A reader that takes only the changes, every byte or every few bytes, holds the same text.
TEST(AiStream, TextAfterEveryByteIsTheTextOfItsWholePrefix) {
    const auto anthropic = [](std::string_view type, std::string_view rest) {
        return sse(R"({"type":")" + std::string(type) + "\"" + std::string(rest) + "}");
    };
    // The second message_start discards the text of the first message. A reader may then hold
    // bytes that are no longer part of the text, so its copy has to shrink or change and not just
    // grow.
    const auto restart = [&](std::string_view first, std::string_view again) {
        const std::string start = anthropic("message_start", R"(,"message":{})");
        const auto delta = [&](std::string_view text) {
            return anthropic("content_block_delta", R"(,"delta":{"type":"text_delta","text":")" + std::string(text) + "\"}");
        };
        return start + delta(first) + start + delta(again);
    };
    const std::string restarted = restart("First draft", "Again");
    struct Case {
        const char* name;
        Make make;
        std::string bytes;
    };
    // The rows go beyond appending. In the restarted "Café" row the two texts part inside a
    // character: é is C3 A9 and ê is C3 AA, so they share their first byte, and a reader must
    // still end up with the right one.
    const Case cases[] = {
        {"plain deltas", http(AiProtocol::openAi, 200), ai_test::fixture("openai.sse")},
        {"a tag and thinking late", http(AiProtocol::openAi, 200),
         openai_delta("Plain ") + openai_delta("text <b>") + openai_delta("<think>x</think> after") + openai_delta(" end")},
        {"a message started again", http(AiProtocol::anthropic, 200), restarted},
        {"started again, differing inside a character", http(AiProtocol::anthropic, 200),
         restart("Caf\u00e9 au lait", "Caf\u00ea")},
        {"agent messages replaced", tool(AiTool::codex), ai_test::fixture("codex.jsonl")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One stream is read after each byte and the other after every seventh. The second reader
        // gets several changes merged into one tail, including text that was replaced between two
        // reads.
        auto stream = c.make();
        auto sparse = c.make();
        std::string read, sparseRead;
        for (std::size_t at = 1; at <= c.bytes.size(); ++at) {
            const auto byte = as_bytes(std::string_view(c.bytes).substr(at - 1, 1));
            stream->feed(byte);
            sparse->feed(byte);
            // The reference is a new stream given the whole prefix in one piece. Work therefore
            // grows with the square of the input size, which suits only short inputs.
            auto whole = c.make();
            whole->feed(as_bytes(std::string_view(c.bytes).substr(0, at)));
            catch_up(read, stream->text_after(read.size()));
            if (at % 7 == 0 || at == c.bytes.size()) catch_up(sparseRead, sparse->text_after(sparseRead.size()));
            // The sparse copy is compared only at multiples of seven, because between its reads it
            // is expected to lag behind.
            if (stream->text() != whole->text() || read != whole->text() ||
                (at % 7 == 0 && sparseRead != whole->text())) {
                ADD_FAILURE() << "after byte " << at << ": \"" << stream->text() << "\", read \"" << read << "\", every 7th \""
                              << sparseRead << "\" against \"" << whole->text() << "\"";
                break;
            }
        }
        EXPECT_EQ(sparseRead, sparse->text());
        // Nothing new: nothing crosses.
        EXPECT_EQ(stream->text_after(read.size()), (AiTextTail{read.size(), ""}));
    }
}

TEST(AiStream, TextAfterHandsOverOnlyWhatChanged) {
    AiStream s(AiProtocol::openAi, 200);
    feed(s, openai_delta("Hello"));
    // The number passed in is how many bytes the reader holds, and the first number returned is
    // how many of them it keeps. A reader with nothing gets the whole text.
    EXPECT_EQ(s.text_after(0), (AiTextTail{0, "Hello"}));
    feed(s, openai_delta(" there"));
    EXPECT_EQ(s.text_after(5), (AiTextTail{5, " there"}));
    // A reader that holds less, or claims more than was shown, is brought up to date.
    EXPECT_EQ(s.text_after(2), (AiTextTail{2, "llo there"}));
    // "Hello there" has 11 bytes, so a claim of 1000 is reduced to 11, with nothing to add.
    EXPECT_EQ(s.text_after(1000), (AiTextTail{11, ""}));
    // A tag held back and then shown after all: the reader keeps everything before it.
    feed(s, openai_delta(" <"));
    // Only the space is shown and "<" waits, which makes 12 visible bytes. The next read then
    // keeps these 12 and adds "<b>".
    EXPECT_EQ(s.text_after(11), (AiTextTail{11, " "}));
    feed(s, openai_delta("b>"));
    EXPECT_EQ(s.text_after(12), (AiTextTail{12, "<b>"}));
}

// A long answer outgrows room after room, mapped as it reaches them: what is read of it, a tag
// that shows up late, and a message started again over it keep every byte; and the room it
// leaves to the next stream carries nothing over.
TEST(AiStream, LongAnswersKeepEveryByte) {
    // Numbered pieces make a lost, doubled or swapped stretch show up in the comparison. A piece
    // starts with a letter, so the white space rule after a closed thinking block removes nothing
    // from it.
    const auto piece = [](std::size_t i) { return "piece " + std::to_string(i) + " of a long answer; "; };
    const auto anthropic = [](std::string_view text) {
        return sse(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":")" + std::string(text) + "\"}}");
    };
    const std::string start = sse(R"({"type":"message_start","message":{}})");
    std::string plain, plainWant, restarted, tagged, taggedWant;
    for (std::size_t i = 0; i < 80000; ++i) {  // about 2.4 MB
        plain += openai_delta(piece(i));
        plainWant += piece(i);
        if (i < 40000) restarted += anthropic(piece(i));
        // The thinking block adds nothing to taggedWant. It comes late and repeatedly, so the
        // removal is exercised when a lot of text has already been shown.
        if (i % 1000 == 999) tagged += openai_delta(piece(i) + "<think>x</think>");
        else tagged += openai_delta(piece(i));
        taggedWant += piece(i);
    }
    // Replaces about 1.2 MB of text by 11 bytes, so the reader's copy must be cut back almost
    // completely.
    restarted += start + anthropic("short again") + sse(R"({"type":"message_stop"})");
    plain += sse("[DONE]");
    tagged += sse("[DONE]");
    struct Case {
        const char* name;
        AiProtocol protocol;
        std::string bytes;
        std::string want;
    };
    const Case cases[] = {
        {"plain", AiProtocol::openAi, plain, plainWant},
        {"thinking every thousand pieces", AiProtocol::openAi, tagged, taggedWant},
        {"started again after a long message", AiProtocol::anthropic, start + restarted, "short again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiStream s(c.protocol, 200);
        std::string read;
        const std::string_view bytes = c.bytes;
        // Blocks of 65536 bytes are not aligned with events, so a block can end in the middle of
        // one.
        for (std::size_t at = 0; at < bytes.size(); at += 65536) {
            feed(s, bytes.substr(at, 65536));
            catch_up(read, s.text_after(read.size()));
        }
        const AiAnswer answer = finish_read(s, read);
        const auto* text = std::get_if<AiAnswer::Text>(&answer.value);
        // The pointer is null when the answer is not a text, and the next line dereferences it, so
        // the test has to stop here in that case.
        ASSERT_NE(text, nullptr);
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes. EXPECT_EQ would
        // print both texts, megabytes each.
        EXPECT_TRUE(text->text == c.want) << "sizes " << text->text.size() << " and " << c.want.size();
    }
    // The next stream grows into the room a long answer left behind: it holds its own text only.
    AiStream next(AiProtocol::openAi, 200);
    feed(next, openai_delta("short") + sse("[DONE]"));
    EXPECT_EQ(next.text(), "short");
    EXPECT_EQ(next.finish(), AiAnswer::text("short"));
}

// Where the visible text held something back or differs from the answer's text, the reader is
// brought to the answer's text all the same.
TEST(AiStream, FinishShownLeavesTheAnswersTextToTheReader) {
    const std::string start = sse(R"({"type":"message_start","message":{}})");
    const auto block = [](std::string_view text) {
        return sse(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":")" + std::string(text) + "\"}}");
    };
    const std::string stop = sse(R"({"type":"message_stop"})");
    struct Case {
        const char* name;
        AiProtocol protocol;
        std::string bytes;
        AiAnswer want;
    };
    // At the end no more input can complete a tag, so a held "<" or "</thi" becomes ordinary text.
    // Thinking that was never closed is left out, and the text before it keeps its trailing space.
    // In the restarted rows the new text is a beginning of the old one, so a reader holding "First
    // draft" has to be cut to "Fir" with nothing added.
    const Case cases[] = {
        {"a '<' held back at the end", AiProtocol::openAi, openai_delta("a <") + sse("[DONE]"), AiAnswer::text("a <")},
        {"a tag start held back", AiProtocol::openAi, openai_delta("x </thi") + sse("[DONE]"), AiAnswer::text("x </thi")},
        {"thinking left out", AiProtocol::openAi, openai_delta("<think>plan</think> Done <b>") + sse("[DONE]"),
         AiAnswer::text("Done <b>")},
        {"unfinished thinking", AiProtocol::openAi, openai_delta("Yes <think>and") + sse("[DONE]"), AiAnswer::text("Yes ")},
        {"only thinking", AiProtocol::openAi, openai_delta("<think>x</think> ") + sse("[DONE]"),
         AiAnswer::failed(AiErrorKind::empty, "")},
        {"only white space", AiProtocol::openAi, openai_delta(" \n") + sse("[DONE]"), AiAnswer::failed(AiErrorKind::empty, "")},
        {"a message started again, shorter", AiProtocol::anthropic, start + block("First draft") + start + block("Fir") + stop,
         AiAnswer::text("Fir")},
        {"started again after a tag", AiProtocol::anthropic, start + block("a <b> c") + start + block("a") + stop,
         AiAnswer::text("a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string_view bytes = c.bytes;
        // Read after every byte, and only at the end.
        for (bool often : {true, false}) {
            AiStream s(c.protocol, 200);
            std::string read;
            // Both passes feed single bytes and differ only in when the reader looks. In the
            // second pass it holds nothing until the end and takes the whole text in one tail.
            for (std::size_t at = 0; at < bytes.size(); ++at) {
                feed(s, bytes.substr(at, 1));
                if (often) catch_up(read, s.text_after(read.size()));
            }
            EXPECT_EQ(finish_read(s, read), c.want) << (often ? "read every byte" : "read at the end");
        }
    }
}

TEST(AiStream, EventsAndLines) {
    // Two "data:" lines form one payload joined by a line feed.
    AiStream joined(AiProtocol::openAi, 200);
    // The line feed that joins the two parts falls between a colon and a value, where JSON allows
    // white space. There is no "[DONE]" here: the finish reason alone marks the answer as
    // complete.
    feed(joined, "data: {\"choices\":[{\"delta\":{\"content\":\ndata: \"x\"},\"finish_reason\":\"stop\"}]}\n\n");
    EXPECT_EQ(joined.text(), "x");
    EXPECT_EQ(joined.finish(), AiAnswer::text("x"));

    // White space before the first event keeps the mode open; the "data:" line then decides.
    AiStream spaced(AiProtocol::openAi, 200);
    // Nothing here settles yet whether events or a whole document will follow, so the stream
    // reports neither text nor usage.
    EXPECT_FALSE(feed(spaced, "\r\n \n\t"));
    EXPECT_EQ(spaced.usage(), std::nullopt);
    // The usage is nested inside another member, and the list of choices is empty. Neither event
    // carries a finish reason or "[DONE]", which is why the stream then counts as broken off
    // although its text is there.
    feed(spaced, openai_delta("ok") + sse(R"({"choices":[],"x_groq":{"usage":{"prompt_tokens":4,"completion_tokens":1}}})"));
    EXPECT_EQ(spaced.usage(), (AiUsage{4, 1, std::nullopt}));
    EXPECT_EQ(spaced.finish(), AiAnswer::failed(AiErrorKind::other, kEndedEarly));

    // A line with invalid UTF-8 is read with replacement characters.
    AiStream invalid(AiProtocol::openAi, 200);
    // The literal is split because a hex escape takes in all hex digits that follow it, and "b" is
    // one.
    feed(invalid, "data: {\"choices\":[{\"delta\":{\"content\":\"a\xFF" "b\"},\"finish_reason\":\"stop\"}]}\n\n");
    EXPECT_EQ(invalid.finish(), AiAnswer::text("a\xEF\xBF\xBD" "b"));

    // A last event without its blank line still counts at the end.
    AiStream unterminated(AiProtocol::openAi, 200);
    // The last line has not even a line feed. finish() must still read it, or the answer would be
    // reported as broken off.
    feed(unterminated, openai_delta("done") + "data: [DONE]");
    EXPECT_EQ(unterminated.finish(), AiAnswer::text("done"));
}

TEST(AiStream, EndStates) {
    struct Case {
        const char* name;
        AiProtocol protocol;
        std::uint16_t status;
        std::string bytes;
        AiAnswer want;
    };
    // An error event outranks the text before it and a message_stop after it. The same overloaded
    // error is busy as an event but other as a whole document with status 200. A later "[DONE]"
    // does not undo a length cut-off. With status 500 the kind comes from the status, and the raw
    // body becomes the message.
    const Case cases[] = {
        {"openai cut off, then done", AiProtocol::openAi, 200,
         openai_delta("Part") + sse(R"({"choices":[{"delta":{},"finish_reason":"length"}]})") + sse("[DONE]"),
         AiAnswer::truncated()},
        {"anthropic cut off", AiProtocol::anthropic, 200,
         sse(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"Part"}})") +
             sse(R"({"type":"message_delta","delta":{"stop_reason":"max_tokens"}})") + sse(R"({"type":"message_stop"})"),
         AiAnswer::truncated()},
        {"anthropic without text", AiProtocol::anthropic, 200,
         sse(R"({"type":"message_start","message":{"usage":{"input_tokens":3}}})") + sse(R"({"type":"message_stop"})"),
         AiAnswer::failed(AiErrorKind::empty, "")},
        {"message_start clears earlier text", AiProtocol::anthropic, 200,
         sse(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"old"}})") +
             sse(R"({"type":"message_start","message":{}})") +
             sse(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"new"}})") +
             sse(R"({"type":"message_stop"})"),
         AiAnswer::text("new")},
        {"broken off after text", AiProtocol::openAi, 200, openai_delta("Some text"),
         AiAnswer::failed(AiErrorKind::other, kEndedEarly)},
        {"nothing at all", AiProtocol::openAi, 200, "", AiAnswer::failed(AiErrorKind::empty, "")},
        {"overloaded error event after text", AiProtocol::anthropic, 200,
         sse(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"Hi"}})") +
             "event: error\n" + sse(R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})") +
             sse(R"({"type":"message_stop"})"),
         AiAnswer::failed(AiErrorKind::busy, "Overloaded")},
        {"authentication error event", AiProtocol::anthropic, 200,
         sse(R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})"),
         AiAnswer::failed(AiErrorKind::key, "invalid x-api-key")},
        {"the later error event wins", AiProtocol::anthropic, 200,
         sse(R"({"type":"error","error":{"type":"rate_limit_error","message":"slow"}})") +
             sse(R"({"type":"error","error":{"type":"api_error","message":"broken"}})"),
         AiAnswer::failed(AiErrorKind::busy, "broken")},
        {"error inside an openai stream", AiProtocol::openAi, 200,
         openai_delta("x") + sse(R"({"error":{"message":"Quota sk-abc","code":"insufficient_quota"}})"),
         AiAnswer::failed(AiErrorKind::other, "Quota sk-\xE2\x80\xA6")},
        {"error status whatever the body", AiProtocol::openAi, 500, openai_delta("x"),
         AiAnswer::failed(AiErrorKind::busy, openai_delta("x"))},
        {"success status, whole error document", AiProtocol::anthropic, 200,
         R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
         AiAnswer::failed(AiErrorKind::other, "Overloaded")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiStream s(c.protocol, c.status);
        feed(s, c.bytes);
        EXPECT_EQ(s.finish(), c.want);
    }
}

TEST(AiStream, ErrorStatusShowsNothing) {
    // The same delta changes the text under status 200. Under an error status the body serves only
    // for the failure message, so feed reports no change.
    for (std::uint16_t status : {401, 500}) {
        AiStream s(AiProtocol::openAi, status);
        EXPECT_FALSE(feed(s, openai_delta("visible?")));
        EXPECT_FALSE(feed(s, sse("[DONE]")));
        EXPECT_EQ(s.text(), "");
    }
}

TEST(AiStream, Usage) {
    AiStream anthropic(AiProtocol::anthropic, 200);
    EXPECT_EQ(anthropic.usage(), std::nullopt);
    // The two events are merged member by member: the input count of 20 stays, and the output
    // count goes from 1 to 57. The cost in the second event is not taken over for this protocol.
    feed(anthropic, sse(R"({"type":"message_start","message":{"usage":{"input_tokens":20,"output_tokens":1}}})"));
    feed(anthropic, sse(R"({"type":"message_delta","delta":{},"usage":{"output_tokens":57,"cost":1.5}})"));
    EXPECT_EQ(anthropic.usage(), (AiUsage{20, 57, std::nullopt}));

    // A claude run reports its cost only when an API key pays for it.
    const std::string result =
        R"({"type":"result","subtype":"success","result":"x","usage":{"input_tokens":3,"output_tokens":4},"total_cost_usd":0.25})";
    struct Case {
        std::string init;
        std::optional<double> cost;
    };
    // The cost of 0.25 is dropped when the key source is "none", missing or not a string. It is
    // kept for the row that names a key source.
    const Case cases[] = {
        {R"({"type":"system","subtype":"init","apiKeySource":"none"})", std::nullopt},
        {R"({"type":"system","subtype":"init"})", std::nullopt},
        {R"({"type":"system","subtype":"init","apiKeySource":7})", std::nullopt},
        {R"({"type":"system","subtype":"init","apiKeySource":"/login managed key"})", 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.init);
        auto s = AiStream::tool(AiTool::claude);
        // The init line has to come first, as it decides whether the cost in the result line
        // counts. Each line feed completes one JSON line.
        feed(s, c.init + "\n" + result + "\n");
        EXPECT_EQ(s.usage(), (AiUsage{3, 4, c.cost}));
    }

    // codex: "turn.completed" replaces the usage, even with none.
    auto codex = AiStream::tool(AiTool::codex);
    // The line feed is a separate literal, because inside a raw string \n would stay a backslash
    // and a letter.
    feed(codex, R"({"type":"turn.completed","usage":{"input_tokens":2,"output_tokens":1}})" "\n");
    EXPECT_EQ(codex.usage(), (AiUsage{2, 1, std::nullopt}));
    // Unlike the merged anthropic counts, an event without usage clears what was there before.
    feed(codex, R"({"type":"turn.completed"})" "\n");
    EXPECT_EQ(codex.usage(), std::nullopt);
}

TEST(AiStream, FinishLeavesTheStreamReadable) {
    AiStream s(AiProtocol::openAi, 200);
    feed(s, openai_delta("a"));
    // The failure describes the stream as it stands now and is not final. finish() must leave the
    // text and the reading state alone, so that "b" is appended to "a" and a later call gives the
    // complete answer.
    EXPECT_EQ(s.finish(), AiAnswer::failed(AiErrorKind::other, kEndedEarly));
    feed(s, openai_delta("b") + sse("[DONE]"));
    EXPECT_EQ(s.text(), "ab");
    EXPECT_EQ(s.finish(), AiAnswer::text("ab"));
}

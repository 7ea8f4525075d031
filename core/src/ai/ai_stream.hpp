// ai_stream.hpp - reads a streamed AI answer chunk by chunk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ai/ai_answer.hpp"
#include "ai/ai_protocol.hpp"
#include "ai/ai_text_tail.hpp"
#include "ai/ai_tool.hpp"
#include "ai/ai_usage.hpp"
#include "common/bytes.hpp"

namespace tovra::core {

/// The answer of one request as it arrives: Server-Sent Events of either protocol, a single JSON
/// document, or the JSON lines of a command-line assistant; it tells which from the bytes.
/// Every method holds the object's lock for its whole run, so any thread may call any method.
class AiStream {
public:
    /// A stream for an HTTP response with this protocol and status.
    AiStream(AiProtocol protocol, std::uint16_t status);
    /// A stream for the standard output of a command-line assistant (status 200).
    static AiStream tool(AiTool tool);

    ~AiStream();
    AiStream(const AiStream&) = delete;
    AiStream& operator=(const AiStream&) = delete;

    /// Reads the next bytes; true when the visible text changed. A line is decoded only once it
    /// ends, so a character split between chunks is read whole.
    bool feed(ByteView chunk);

    /// The visible text as the last `feed` computed it: thinking removed, and a tag that is still
    /// arriving ("<thi") held back.
    std::string text() const;

    /// What changed in the visible text since the last call, for its one reader that holds
    /// `known` bytes of it: the bytes it keeps and the bytes that follow them. A long answer is
    /// then handed over once in all, not once per change.
    AiTextTail text_after(std::uint64_t known);
    /// The same change, handed to `take` as the bytes kept and a view of the bytes that follow
    /// while the lock is held, so that the caller copies them once, to where they go.
    void text_after(std::uint64_t known, const std::function<void(std::uint64_t kept, std::string_view added)>& take);

    /// The latest token usage; none before any usage was reported.
    std::optional<AiUsage> usage() const;

    /// The outcome so far. Counts a last line or event without its terminator; a stream that
    /// stopped before its end marker fails. Calling it again gives the same answer.
    AiAnswer finish();

    /// The same outcome, except that a text answer carries no text: its text becomes the visible
    /// text, which `text_after` then hands over as far as it differs from what the reader has.
    AiAnswer finish_shown();

private:
    struct Source;
    struct State;
    class Locked;

    AiStream(Source source, std::uint16_t status);

    mutable std::mutex mutex_;
    mutable bool poisoned_ = false;  // a fault escaped while the lock was held
    std::unique_ptr<State> state_;
};

}  // namespace tovra::core

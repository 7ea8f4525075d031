// AiStream.hpp - the core's parser of one streamed AI answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "TovraCore/Records.hpp"

namespace TovraCore {

/// What changed in a streamed answer's text: keep the first `kept` bytes, then append `added`.
/// A record of the interface, kept beside its one user rather than in Records.hpp.
struct AiTextTail {
    std::uint64_t kept;
    std::string added;
    bool operator==(const AiTextTail&) const = default;
};

/// Owns one reference to a core stream parser. Share it through std::shared_ptr.
class AiStream {
public:
    struct NoHandle {};

    /// A parser for an HTTP answer of `protocol` with `status`.
    static std::shared_ptr<AiStream> create(AiProtocol protocol, std::uint16_t status);
    /// A parser for the standard output of a command-line assistant.
    static std::shared_ptr<AiStream> tool(AiTool tool);

    explicit AiStream(std::uint64_t handle) noexcept : handle_(handle) {}
    explicit AiStream(NoHandle) noexcept : handle_(0) {}
    ~AiStream();
    AiStream(const AiStream&) = delete;
    AiStream& operator=(const AiStream&) = delete;

    std::uint64_t handle() const noexcept { return handle_; }
    std::uint64_t cloneHandle() const;

    /// Reads the next bytes; true when the visible text changed.
    bool feed(std::span<const std::uint8_t> chunk);
    /// The outcome so far; calling it again gives the same answer.
    AiAnswer finish();
    /// The same outcome, except that a text answer carries no text: its text becomes the
    /// visible text, which readInto then brings over as far as it differs.
    AiAnswer finishShown();
    /// The visible text so far.
    std::string text();
    /// What changed in the visible text since the last call, for its one reader holding
    /// `known` bytes of it: only the new part crosses from the core.
    AiTextTail textAfter(std::uint64_t known);
    /// Brings `text`, which holds what earlier calls gave, up to the visible text; true when it
    /// changed. One reader per stream.
    bool readInto(std::string& text);
    /// The latest token usage, if any was reported.
    std::optional<AiUsage> usage();

private:
    const std::uint64_t handle_;
};

}  // namespace TovraCore

// Hashed like the records (Records.cpp).
template <> struct std::hash<TovraCore::AiTextTail> {
    std::size_t operator()(const TovraCore::AiTextTail& value) const noexcept;
};

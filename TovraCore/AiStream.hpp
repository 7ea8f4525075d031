// AiStream.hpp - the core's parser of one streamed AI answer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "Records.hpp"

namespace TovraCore {

/// What a stream parser offers; tests substitute their own.
class AiStreamProtocol {
public:
    virtual ~AiStreamProtocol() = default;
    /// Reads the next bytes; true when the visible text changed.
    virtual bool feed(std::span<const std::uint8_t> chunk) = 0;
    /// The outcome so far; calling it again gives the same answer.
    virtual AiAnswer finish() = 0;
    /// The visible text so far.
    virtual std::string text() = 0;
    /// The latest token usage, if any was reported.
    virtual std::optional<AiUsage> usage() = 0;
};

/// Owns one reference to a core stream parser. Share it through std::shared_ptr.
class AiStream : public AiStreamProtocol {
public:
    struct NoHandle {};

    /// A parser for an HTTP answer of `protocol` with `status`.
    static std::shared_ptr<AiStream> create(AiProtocol protocol, std::uint16_t status);
    /// A parser for the standard output of a command-line assistant.
    static std::shared_ptr<AiStream> tool(AiTool tool);

    explicit AiStream(std::uint64_t handle) noexcept : handle_(handle) {}
    explicit AiStream(NoHandle) noexcept : handle_(0) {}
    ~AiStream() override;
    AiStream(const AiStream&) = delete;
    AiStream& operator=(const AiStream&) = delete;

    std::uint64_t handle() const noexcept { return handle_; }
    virtual std::uint64_t cloneHandle() const;

    bool feed(std::span<const std::uint8_t> chunk) override;
    AiAnswer finish() override;
    std::string text() override;
    std::optional<AiUsage> usage() override;

private:
    const std::uint64_t handle_;
};

}  // namespace TovraCore

// RopeMirror.hpp - the core's revisioned copy of an open document's text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Records.hpp"

namespace TovraCore {

/// What a mirror offers; tests substitute their own.
class RopeMirrorProtocol {
public:
    virtual ~RopeMirrorProtocol() = default;
    /// Applies the editor's delta made against `baseRevision` and moves to `revision`. Throws
    /// CoreError (RevisionMismatch, InvalidRange, HashMismatch) or another std::exception for a
    /// fault of the bindings.
    virtual void applyDelta(std::uint64_t baseRevision, std::uint64_t revision,
                            const std::vector<TextChange>& changes,
                            std::optional<std::uint32_t> expectedHash) = 0;
    /// Returns the text encoded for saving.
    virtual std::vector<std::uint8_t> encode(const TextEncoding& encoding, bool bom, bool crlf) = 0;
    /// Returns the FNV-1a hash over the text's UTF-16 code units that the editor page shares.
    virtual std::uint32_t hash() = 0;
    virtual std::string head(std::uint64_t maxChars) = 0;
    virtual std::uint64_t lenUtf16() = 0;
    virtual std::uint64_t lenUtf8() = 0;
    virtual std::uint64_t revision() = 0;
    /// Returns an independent mirror with the same text and revision.
    virtual std::shared_ptr<class RopeMirror> snapshot() = 0;
    virtual std::string text() = 0;
    /// Returns the first character `encoding` cannot hold, "" for a failing combination, or
    /// nothing when the whole text can be written.
    virtual std::optional<std::string> unencodable(const TextEncoding& encoding) = 0;
};

/// Owns one reference to a core mirror and gives it back when destroyed. Share it through
/// std::shared_ptr; any thread may call it.
class RopeMirror : public RopeMirrorProtocol {
public:
    struct NoHandle {};

    /// A new mirror holding `text` at `revision`.
    static std::shared_ptr<RopeMirror> create(std::string_view text, std::uint64_t revision);

    /// Takes over the reference that `handle` stands for.
    explicit RopeMirror(std::uint64_t handle) noexcept : handle_(handle) {}
    /// An object without a core mirror, for test doubles; it must never reach the core.
    explicit RopeMirror(NoHandle) noexcept : handle_(0) {}
    ~RopeMirror() override;
    RopeMirror(const RopeMirror&) = delete;
    RopeMirror& operator=(const RopeMirror&) = delete;

    std::uint64_t handle() const noexcept { return handle_; }
    /// A new reference to the core mirror, for one call.
    virtual std::uint64_t cloneHandle() const;

    void applyDelta(std::uint64_t baseRevision, std::uint64_t revision,
                    const std::vector<TextChange>& changes,
                    std::optional<std::uint32_t> expectedHash) override;
    std::vector<std::uint8_t> encode(const TextEncoding& encoding, bool bom, bool crlf) override;
    std::uint32_t hash() override;
    std::string head(std::uint64_t maxChars) override;
    std::uint64_t lenUtf16() override;
    std::uint64_t lenUtf8() override;
    std::uint64_t revision() override;
    std::shared_ptr<RopeMirror> snapshot() override;
    std::string text() override;
    std::optional<std::string> unencodable(const TextEncoding& encoding) override;

private:
    const std::uint64_t handle_;
};

}  // namespace TovraCore

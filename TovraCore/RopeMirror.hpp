// RopeMirror.hpp - the core's revisioned copy of an open document's text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TovraCore/Records.hpp"

namespace TovraCore {

/// Owns one reference to a core mirror and gives it back when destroyed. Share it through
/// std::shared_ptr; any thread may call it.
class RopeMirror {
public:
    struct NoHandle {};

    /// A new mirror holding `text` at `revision`.
    static std::shared_ptr<RopeMirror> create(std::string_view text, std::uint64_t revision);

    /// Takes over the reference that `handle` stands for.
    explicit RopeMirror(std::uint64_t handle) noexcept : handle_(handle) {}
    /// An object without a core mirror, for test doubles; it must never reach the core.
    explicit RopeMirror(NoHandle) noexcept : handle_(0) {}
    ~RopeMirror();
    RopeMirror(const RopeMirror&) = delete;
    RopeMirror& operator=(const RopeMirror&) = delete;

    std::uint64_t handle() const noexcept { return handle_; }
    /// A new reference to the core mirror, for one call.
    std::uint64_t cloneHandle() const;

    /// Applies the editor's delta made against `baseRevision` and moves to `revision`. Throws
    /// CoreError (RevisionMismatch, InvalidRange, HashMismatch) or another std::exception for a
    /// fault of the bindings.
    void applyDelta(std::uint64_t baseRevision, std::uint64_t revision,
                    const std::vector<TextChange>& changes,
                    std::optional<std::uint32_t> expectedHash);
    /// Returns the text encoded for saving.
    std::vector<std::uint8_t> encode(const TextEncoding& encoding, bool bom, bool crlf);
    /// Returns the FNV-1a hash over the text's UTF-16 code units that the editor page shares.
    std::uint32_t hash();
    std::string head(std::uint64_t maxChars);
    std::uint64_t lenUtf16();
    std::uint64_t lenUtf8();
    std::uint64_t revision();
    /// Returns an independent mirror with the same text and revision.
    std::shared_ptr<RopeMirror> snapshot();
    std::string text();
    /// Returns the first character `encoding` cannot hold, "" for a failing combination, or
    /// nothing when the whole text can be written.
    std::optional<std::string> unencodable(const TextEncoding& encoding);

private:
    const std::uint64_t handle_;
};

}  // namespace TovraCore

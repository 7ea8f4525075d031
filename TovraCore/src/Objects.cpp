// Objects.cpp - RopeMirror, AiStream and CancelToken: each method clones the object's handle for
// the call and hands the clone to the export, which gives it back.
#include "Call.hpp"

#include <algorithm>

#include "tovra_growing_text.hpp"

namespace TovraCore {

using detail::callPlain;
using detail::coreApi;
using detail::Receiver;
namespace types = detail::types;

namespace {
// Clone and free never carry an error: any failure stops the process.
template <class Fn> std::uint64_t cloneWith(Fn clone, std::uint64_t handle) noexcept {
    detail::requireHandle(handle);
    // An exception must not leave a noexcept function. Catching it here lets `fatal` print the
    // reason before the process ends.
    try {
        return detail::makeCoreCall([&](CoreCallStatus* status) { return clone(handle, status); }, nullptr);
    } catch (const std::exception& e) {
        detail::fatal(e.what());
    }
}

// Runs inside the destructors of all three classes, so a failure cannot be passed on to a caller.
template <class Fn> void freeWith(Fn free, std::uint64_t handle) noexcept {
    // Zero stands for no handle, so there is nothing to give back.
    if (handle == 0) return;
    try {
        detail::makeCoreCall([&](CoreCallStatus* status) { free(handle, status); }, nullptr);
    } catch (const std::exception& e) {
        detail::fatal(e.what());
    }
}
}  // namespace

// RopeMirror ---------------------------------------------------------------------------------

std::shared_ptr<RopeMirror> RopeMirror::create(std::string_view text, std::uint64_t revision) {
    // The constructor export returns a bare handle, lifted as a plain integer. The new object
    // takes it over and keeps it until its destructor.
    return std::make_shared<RopeMirror>(
        callPlain<std::uint64_t, types::String, types::UInt64>(coreApi().constructor_ropemirror_new, text, revision));
}

// Gives back the object's own handle only. The clones made for calls are given back by the exports
// that receive them.
RopeMirror::~RopeMirror() { freeWith(coreApi().free_ropemirror, handle_); }

// Each call gets a clone of its own, so the object's handle is still valid after the export has
// consumed what it was given.
std::uint64_t RopeMirror::cloneHandle() const { return cloneWith(coreApi().clone_ropemirror, handle_); }

// The one method of the three classes that goes through `callThrowing`, because a delta can be
// refused with a CoreError that the caller is meant to handle.
void RopeMirror::applyDelta(std::uint64_t baseRevision, std::uint64_t revision,
                            const std::vector<TextChange>& changes, std::optional<std::uint32_t> expectedHash) {
    const std::uint64_t self = cloneHandle();
    detail::callThrowing<void, Receiver, types::UInt64, types::UInt64, types::SequenceTextChange,
                         types::OptionUInt32>(coreApi().method_ropemirror_apply_delta, self, baseRevision,
                                              revision, changes, expectedHash);
}

// The template arguments give the result type first, then Receiver for the cloned handle, then one
// wire type for each argument. They must stay in the order of the arguments that follow the
// export.
std::vector<std::uint8_t> RopeMirror::encode(const TextEncoding& encoding, bool bom, bool crlf) {
    return callPlain<types::Data, Receiver, types::TextEncoding, types::Bool, types::Bool>(
        coreApi().method_ropemirror_encode, cloneHandle(), encoding, bom, crlf);
}

std::uint32_t RopeMirror::hash() {
    return callPlain<types::UInt32, Receiver>(coreApi().method_ropemirror_hash, cloneHandle());
}

std::string RopeMirror::head(std::uint64_t maxChars) {
    return callPlain<types::String, Receiver, types::UInt64>(coreApi().method_ropemirror_head, cloneHandle(),
                                                             maxChars);
}

std::uint64_t RopeMirror::lenUtf16() {
    return callPlain<types::UInt64, Receiver>(coreApi().method_ropemirror_len_utf16, cloneHandle());
}

std::uint64_t RopeMirror::lenUtf8() {
    return callPlain<types::UInt64, Receiver>(coreApi().method_ropemirror_len_utf8, cloneHandle());
}

std::uint64_t RopeMirror::revision() {
    return callPlain<types::UInt64, Receiver>(coreApi().method_ropemirror_revision, cloneHandle());
}

// The result type is the object type and not an integer, so the call itself yields the shared_ptr
// that `create` has to build by hand.
std::shared_ptr<RopeMirror> RopeMirror::snapshot() {
    return callPlain<types::RopeMirror, Receiver>(coreApi().method_ropemirror_snapshot, cloneHandle());
}

std::string RopeMirror::text() {
    return callPlain<types::String, Receiver>(coreApi().method_ropemirror_text, cloneHandle());
}

std::optional<std::string> RopeMirror::unencodable(const TextEncoding& encoding) {
    return callPlain<types::OptionString, Receiver, types::TextEncoding>(coreApi().method_ropemirror_unencodable,
                                                                         cloneHandle(), encoding);
}

// AiStream -----------------------------------------------------------------------------------

std::shared_ptr<AiStream> AiStream::create(AiProtocol protocol, std::uint16_t status) {
    return std::make_shared<AiStream>(callPlain<std::uint64_t, types::AiProtocol, types::UInt16>(
        coreApi().constructor_aistream_new, protocol, status));
}

// A second way to start a stream, through its own constructor export. The object owns the returned
// handle just as one from `create` does.
std::shared_ptr<AiStream> AiStream::tool(AiTool tool) {
    return std::make_shared<AiStream>(
        callPlain<std::uint64_t, types::AiTool>(coreApi().constructor_aistream_tool, tool));
}

AiStream::~AiStream() { freeWith(coreApi().free_aistream, handle_); }

std::uint64_t AiStream::cloneHandle() const { return cloneWith(coreApi().clone_aistream, handle_); }

bool AiStream::feed(std::span<const std::uint8_t> chunk) {
    return callPlain<types::Bool, Receiver, types::Data>(coreApi().method_aistream_feed, cloneHandle(), chunk);
}

AiAnswer AiStream::finish() {
    return callPlain<types::AiAnswer, Receiver>(coreApi().method_aistream_finish, cloneHandle());
}

AiAnswer AiStream::finishShown() {
    return callPlain<types::AiAnswer, Receiver>(coreApi().method_aistream_finish_shown, cloneHandle());
}

std::string AiStream::text() {
    return callPlain<types::String, Receiver>(coreApi().method_aistream_text, cloneHandle());
}

// Returns the change as a record of its own. `readInto` uses the same export but applies the
// change straight to the caller's string.
AiTextTail AiStream::textAfter(std::uint64_t known) {
    return callPlain<types::AiTextTail, Receiver, types::UInt64>(coreApi().method_aistream_text_after, cloneHandle(),
                                                                 known);
}

// Brings `text` up to date with the stream and returns whether it changed. Its length goes out as
// the known part, and the answer says how many bytes to keep and what follows them. With "Hello
// wor", an answer of 9 and "ld" keeps all nine bytes and gives "Hello world". Failures stop the
// process, so the caller sees no error.
bool AiStream::readInto(std::string& text) {
    const std::uint64_t self = cloneHandle();
    CoreBuffer buffer{};
    try {
        // Calls the export directly to get the raw buffer, which this method must then free itself
        // on both ways out.
        buffer = detail::makeCoreCall(
            [&](CoreCallStatus* status) { return coreApi().method_aistream_text_after(self, text.size(), status); },
            nullptr);
    } catch (const std::exception& e) {
        detail::fatal(e.what());
    }
    // The change is read where it lies in the core's buffer and appended to `text` from there,
    // so a long one is copied once on this side rather than lifted into a record first.
    bool changed = false;
    try {
        if (!buffer.data) throw detail::BridgeError(detail::BridgeError::Kind::unexpectedNullPointer);
        detail::LenientReader reader(buffer.data, static_cast<std::size_t>(buffer.len));
        // Limited to the length of `text`, since `substr` throws for a start past the end and
        // `resize` would pad with null characters. For a nine-byte text, an answer of 12 counts as
        // 9.
        const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(reader.integer<std::uint64_t>(), text.size()));
        const auto bytes = reader.byteString();
        // The record holds just the two fields read above, so leftover bytes mean that the data
        // does not have the expected layout.
        if (reader.hasRemaining()) detail::LenientPolicy::junk(reader.remaining());
        std::string_view added(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Declared outside the condition because `added` may point into it until the append is
        // done. Valid text needs no such copy, and `added` then points into the core's buffer.
        std::string repaired;
        if (tovra::wire::utf8_valid_up_to(bytes.data(), bytes.size()) != bytes.size()) {
            repaired = tovra::wire::utf8_repaired(bytes.data(), bytes.size());
            added = repaired;
        }
        // A part changed and changed back in between reads is no change.
        changed = std::string_view(text).substr(kept) != added;
        // With "abcd", an answer of 2 and "cd" matches the present tail, so the string is left
        // alone and the result is false.
        if (changed) {
            text.resize(kept);
            tovra::append_growing(text, added);
        }
    } catch (const std::exception& e) {
        // `fatal` does not return, so the buffer has to be given back first.
        detail::freeBuffer(buffer);
        detail::fatal(e.what());
    }
    // Only now may the buffer go, since `added` can point into it up to the append.
    detail::freeBuffer(buffer);
    return changed;
}

std::optional<AiUsage> AiStream::usage() {
    return callPlain<types::OptionAiUsage, Receiver>(coreApi().method_aistream_usage, cloneHandle());
}

// CancelToken --------------------------------------------------------------------------------

std::shared_ptr<CancelToken> CancelToken::create() {
    // No wire types follow the result type, because this export takes neither a receiver nor
    // arguments.
    return std::make_shared<CancelToken>(callPlain<std::uint64_t>(coreApi().constructor_canceltoken_new));
}

CancelToken::~CancelToken() { freeWith(coreApi().free_canceltoken, handle_); }

std::uint64_t CancelToken::cloneHandle() const { return cloneWith(coreApi().clone_canceltoken, handle_); }

// Works on a clone too, so the token stays usable afterwards and can still be asked whether it is
// cancelled.
void CancelToken::cancel() { callPlain<void, Receiver>(coreApi().method_canceltoken_cancel, cloneHandle()); }

bool CancelToken::isCancelled() {
    return callPlain<types::Bool, Receiver>(coreApi().method_canceltoken_is_cancelled, cloneHandle());
}

}  // namespace TovraCore

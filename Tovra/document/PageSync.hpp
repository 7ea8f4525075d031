// PageSync.hpp - what a document and the editor pages showing it tell each other, as values;
// the web layer reads and writes their JSON.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TovraCore/Records.hpp"

namespace tovra {

/// A selection in the page's text, in UTF-16 offsets.
struct PageSelection {
    std::uint64_t anchor = 0;
    std::uint64_t head = 0;
    bool operator==(const PageSelection&) const = default;
};

/// The edits a page made since `baseRevision`, in UTF-16 offsets of the base text.
struct PageDelta {
    std::uint64_t baseRevision = 0;
    std::uint64_t revision = 0;
    std::vector<TovraCore::TextChange> changes;
    std::optional<std::uint32_t> hash;  // of the page's text after the changes
    std::optional<PageSelection> selection;
};

/// The document's answer to a delta: the revision it now holds, and whether the page must send
/// its whole text because the mirror no longer matches it. With other views showing the document
/// the mirror's text wins instead: `pull` hands it to the page, at `revision`.
struct SyncAnswer {
    std::uint64_t revision = 0;
    bool resync = false;
    std::optional<std::string> pull = std::nullopt;
    bool operator==(const SyncAnswer&) const = default;
};

/// What an idle page reports of its text.
struct PageHash {
    std::uint64_t revision = 0;
    std::uint32_t hash = 0;
};

/// A whole text at a revision: a page's for a resync, or the mirror's handed to a page.
struct PageText {
    std::uint64_t revision = 0;
    std::string text;
    bool operator==(const PageText&) const = default;
};

/// The document's answer to a page's hash: whether it matches the mirror and, with other views
/// showing the document, the mirror's text for a page that does not match.
struct HashAnswer {
    bool match = true;
    std::optional<PageText> pull = std::nullopt;
    bool operator==(const HashAnswer&) const = default;
};

/// A page's answer to `flush`: the revision up to which it sent every edit (none when the
/// answer named no usable one), or why no answer came.
struct FlushAnswer {
    std::optional<std::uint64_t> revision;
    bool composing = false;
    std::optional<std::string> error;

    static FlushAnswer at(std::uint64_t revision) { return {revision, false, std::nullopt}; }
    static FlushAnswer failure(std::string description) { return {std::nullopt, false, std::move(description)}; }
};

/// A request to a page about the file's outside change: `applyExternal` (the disk text at
/// `expectRevision`, with `review` and, when reviewing, `modified`), `review.merge` (`text`,
/// `base`, `modified`), `review.conflict` (`text`, `base` when known) or `review.update` (`text`).
/// An `applyExternal` with `history` true is one step of the page's undo; otherwise undo never
/// takes it back.
struct ExternalRequest {
    enum class Kind { apply, merge, conflict, update };
    Kind kind;
    std::string text;
    std::optional<std::string> base;
    std::optional<std::uint64_t> expectRevision;
    std::optional<bool> review;
    std::optional<double> modified;  // milliseconds since 1970
    std::optional<bool> history;
};

/// A page's answer to an ExternalRequest: the values it named, or why the request failed.
struct ExternalReply {
    std::optional<std::string> error;
    std::optional<std::uint64_t> revision;  // applyExternal: the text was taken
    bool stale = false;                     // applyExternal: refused
    std::optional<std::string> state;       // review.merge, review.update
    std::optional<bool> started;            // review.conflict

    static ExternalReply failure(std::string description) {
        ExternalReply reply;
        reply.error = std::move(description);
        return reply;
    }
};

/// One heading of a page's outline; `from` is its UTF-16 offset.
struct OutlineHeading {
    int level = 1;
    std::string text;
    std::uint64_t from = 0;
    bool operator==(const OutlineHeading&) const = default;
};

/// What the pages last reported of their view of the document, kept for attaching again.
struct PageState {
    /// Command identifier → flag ("enabled", "checked") → value.
    using CommandStates = std::map<std::string, std::map<std::string, bool>>;

    PageSelection selection;
    /// False when the selection may point past text the mirror does not hold yet.
    bool selectionInMirror = true;
    std::int64_t scrollTop = 0;
    std::string mode;  // "live" or "source"
    CommandStates commands;
    std::uint64_t commandsRevision = 0;
    std::vector<OutlineHeading> outline;
};

}  // namespace tovra

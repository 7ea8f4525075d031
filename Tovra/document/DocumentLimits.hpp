// DocumentLimits.hpp - the document model's delays and caps, in one place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tovra {

/// How long a read waits for a file that another program is still writing.
struct StableReadLimits {
    /// The pause between a read and the look at the file's size and time.
    std::chrono::milliseconds pause{30};
    /// Reads at the most.
    int attempts = 50;
    /// Steady reads in a row before an empty file is believed.
    int emptySteadyReads = 10;
};

/// Delays a document waits for; a document takes its copy at creation, so tests can shorten them.
struct DocumentLimits {
    /// How long pulling the editor's pending text may take before it fails with "timeout".
    std::chrono::milliseconds flushTimeout{2000};
    /// How long after a change a dirty document rewrites its journal file.
    std::chrono::milliseconds journalDelay{1000};
    /// How long editing must pause before a dirty document with a file saves itself in place.
    std::chrono::milliseconds autosaveDelay{5000};

    // Outside changes to the file.

    /// One reaction this long after the last of a burst of file events.
    std::chrono::milliseconds watchDebounce{50};
    /// How soon a check waits again while the document's own file access runs or its page is
    /// not attached.
    std::chrono::milliseconds externalRetry{100};
    /// How soon a merge or review update the page could not take yet is tried again.
    std::chrono::milliseconds externalLater{200};
    /// Where inotify sees nothing (network and FUSE file systems, no watches left): how often
    /// the file's size and time are compared instead.
    std::chrono::milliseconds pollInterval{2000};
    /// Watch by polling even where inotify works.
    bool forcePolling = false;
    /// After a failed reload the page is attached again: how often, and how many times, to look.
    std::chrono::milliseconds reattachLook{50};
    int reattachLooks = 100;
    /// A reload that replaces unsaved text: attempts, the wait while the page is detached, and
    /// the pause before pulling the page's text after it refused.
    int forcedReloadTries = 200;
    std::chrono::milliseconds forcedReloadWait{50};
    std::chrono::milliseconds forcedReloadPause{20};
    StableReadLimits stableRead{};
};

/// Longest name, in user-perceived characters, proposed for an untitled document.
inline constexpr std::size_t kSuggestedNameLength = 60;
/// How much of an untitled text the save panel looks at for a name, in characters.
inline constexpr std::uint64_t kSuggestedNameHead = 65536;

/// What the Convert to UTF-8 preview shows of a reading: lines, and characters per line.
inline constexpr std::size_t kLegacyPreviewLines = 3;
inline constexpr std::size_t kLegacyPreviewGraphemes = 120;

}  // namespace tovra

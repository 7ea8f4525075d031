// DocumentLimits.hpp - the document model's delays and caps, in one place.
#pragma once

#include <chrono>
#include <cstddef>

namespace tovra {

/// Delays a document waits for; a document takes its copy at creation, so tests can shorten them.
struct DocumentLimits {
    /// How long pulling the editor's pending text may take before it fails with "timeout".
    std::chrono::milliseconds flushTimeout{2000};
    /// How long after a change a dirty document rewrites its journal file.
    std::chrono::milliseconds journalDelay{1000};
    /// How long editing must pause before a dirty document with a file saves itself in place.
    std::chrono::milliseconds autosaveDelay{5000};
};

/// Longest name, in user-perceived characters, proposed for an untitled document.
inline constexpr std::size_t kSuggestedNameLength = 60;

}  // namespace tovra

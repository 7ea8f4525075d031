// PortableCopy.hpp - writes a copy plan to disk, as a folder or as a ZIP archive, in one
// all-or-nothing step: everything is assembled in a hidden folder beside the destination and
// moved into place at the end, so the destination either holds the whole copy or nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "doctools/DocumentCheckRecords.hpp"
#include "doctools/DocumentCheckSnapshot.hpp"

typedef struct _GCancellable GCancellable;

namespace tovra::PortableCopy {

/// The bounds of one copy; tests shrink them to reach each edge with small files.
struct Limits {
    /// The largest file copied byte for byte; exactly this size passes.
    std::uint64_t fileBytes = 134217728;
    /// All entries' bytes together, the report not counted; exactly this total passes.
    std::uint64_t totalBytes = 536870912;
};

/// Where a write tests for cancellation.
enum class Checkpoint { entry, archiveEntry, report, move };

/// What tests reach into.
struct Options {
    Limits limits = {};
    /// Runs just before each test for cancellation.
    std::function<void(Checkpoint)> checkpoint = {};
    /// Runs after a file copied byte for byte was read, before it is looked at again.
    std::function<void(const std::string& source)> afterRead = {};
    /// Opens sources step by step, as on kernels without openat2.
    bool stepByStep = false;
    /// Moves into place as on a file system that refuses the no-replace rename.
    bool withoutNoReplace = false;
};

/// The hidden folder a write assembles the copy in: this prefix and an upper-case UUID.
inline constexpr const char* kTemporaryPrefix = ".tovra-copy-";
/// The report's name; a taken name gets " (2)", " (3)" … before ".txt".
inline constexpr const char* kReportName = "Tovra Copy Report.txt";

/// Writes `plan`, planned from `snapshot`, to `destination`, which must not exist: a folder, or
/// with `zip` a ZIP archive of that folder's contents without an enclosing folder. Blocks; run
/// it on a worker thread. `cancellable` is tested before each entry, between archive entries,
/// after the report and before the final move.
///
/// Throws CheckFailure (invalidOutput, destinationExists, symbolicLink, limit, largeResource,
/// unreadable, encoding, changed, or the reason a document was left out of the snapshot),
/// std::system_error for a file-system failure, or TovraCore::TaskCancelled. Whatever the
/// outcome, the hidden folder is gone afterwards, and a failed write leaves no destination.
void write(const PortableCopyPlan& plan, const DocumentCheckSnapshot& snapshot,
           const std::filesystem::path& destination, bool zip, GCancellable* cancellable = nullptr,
           const Options& options = {});

}  // namespace tovra::PortableCopy

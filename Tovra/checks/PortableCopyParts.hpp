// PortableCopyParts.hpp - the steps of a portable-copy write, shared by its source files. Every
// step works on folder descriptors, never on paths that could be swapped meanwhile.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "checks/PortableCopy.hpp"
#include "platform/UniqueFd.hpp"

namespace tovra::PortableCopy::detail {

/// Throws TaskCancelled once `cancellable` is cancelled, after running the checkpoint hook.
void stopIfCancelled(GCancellable* cancellable, const Options& options, Checkpoint at);

/// The names in the folder open as `folderFd`, in byte order, without "." and "..".
std::vector<std::string> sortedNames(int folderFd, const std::string& shown);
/// Removes `name` below `parentFd` with everything in it, following no link; errors are ignored.
void removeTree(int parentFd, const std::string& name) noexcept;

/// The output names of one write: every path prefix written so far by its folded form (NFC,
/// then lower case), so two paths that differ only in letter case or composition fail instead
/// of meeting on a file system that ignores either.
class OutputNames {
public:
    /// The components of the entry path `path` ("/"-separated, relative). Throws CheckFailure
    /// invalidOutput for no component, an empty, "." or ".." component, a NUL, or a clash.
    std::vector<std::string> add(const std::string& path);

private:
    std::map<std::string, std::string> names_;
};

/// What one write needs at every entry.
struct Sources {
    const DocumentCheckSnapshot& snapshot;
    /// The snapshot's root with a "/" after it, or "/" for the root folder.
    std::string rootPrefix;
    UniqueFd rootFd;
    const Options& options;
};

/// One entry's content: bytes in memory, or a file copied byte for byte, open and checked so far.
struct Payload {
    /// Kept from entry to entry, so its memory is reused.
    std::string bytes;
    UniqueFd file;
    std::uint64_t fileSize = 0;
    std::int64_t fileSeconds = 0;
    std::int64_t fileNanoseconds = 0;
    std::string source;

    std::uint64_t size() const { return file ? fileSize : bytes.size(); }
};

/// Refuses a source outside the root or with a symbolic link in its path below the root
/// (CheckFailure symbolicLink); the links of a file copied from disk are refused as it is opened.
void checkSource(const Sources& sources, const PortableCopyPlan::Entry& entry);
/// What to write for `entry`: the captured or encoded bytes of a text, or its source opened
/// beneath the root and checked (a regular file within the size limit).
void entryData(const Sources& sources, const PortableCopyPlan::Entry& entry, Payload& payload);
/// Writes the payload to the path `components` below `documentsFd`, making its folders; never
/// replaces a file (EEXIST) or follows a link. A source file that does not end where it did or
/// whose size or modification time changed fails with CheckFailure changed.
void writeEntry(int documentsFd, const std::vector<std::string>& components, Payload& payload,
                const Options& options);
/// Writes the report into the folder when the plan has issues or web links.
void writeReport(const PortableCopyPlan& plan, const std::string& root, int documentsFd);

/// Writes the contents of `documentsFd` as the ZIP archive `name` in `temporaryFd`: a sorted
/// walk, names relative to the folder. Throws CheckFailure invalidOutput for any failure of
/// the archive writer.
void archive(int documentsFd, int temporaryFd, const std::string& name, GCancellable* cancellable,
             const Options& options);

}  // namespace tovra::PortableCopy::detail

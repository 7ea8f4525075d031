// PortableCopy.cpp - the write from start to finish: the hidden folder beside the destination,
// the entries, the report, the archive, and the one move that creates the destination.
#include "checks/PortableCopy.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "checks/PortableCopyParts.hpp"
#include "platform/CHandle.hpp"
#include "platform/FolderWalk.hpp"
#include "TovraCore/CoreError.hpp"

namespace fs = std::filesystem;

namespace tovra::PortableCopy {

namespace detail {

void stopIfCancelled(GCancellable* cancellable, const Options& options, Checkpoint at) {
    if (options.checkpoint) options.checkpoint(at);
    if (cancellable && g_cancellable_is_cancelled(cancellable)) throw TovraCore::TaskCancelled();
}

std::vector<std::string> sortedNames(int folderFd, const std::string& shown) {
    int error = 0;
    const auto entries = readFolder(folderFd, &error);
    if (error) throw std::system_error(error, std::generic_category(), shown);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
}

void removeTree(int parentFd, const std::string& name) noexcept {
    if (::unlinkat(parentFd, name.c_str(), 0) == 0) return;
    const UniqueFd folder = openChildFolder(parentFd, name.c_str());
    if (folder) {
        try {
            for (const auto& child : sortedNames(folder.get(), name)) removeTree(folder.get(), child);
        } catch (...) {
        }
    }
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace detail

namespace {

using detail::stopIfCancelled;

[[noreturn]] void failWith(CheckFailure::Case kind) { throw CheckFailure(kind); }
[[noreturn]] void failWithErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::string newTemporaryName() {
    const CHandle<char, g_free> uuid(g_uuid_string_random());
    const CHandle<char, g_free> upper(g_ascii_strup(uuid.get(), -1));
    return std::string(kTemporaryPrefix) + upper.get();
}

/// Removes the hidden folder however the write ends.
class TemporaryFolder {
public:
    TemporaryFolder(int parentFd, std::string name) : parentFd_(parentFd), name_(std::move(name)) {}
    ~TemporaryFolder() { detail::removeTree(parentFd_, name_); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

private:
    int parentFd_;
    std::string name_;
};

bool existsAt(int folderFd, const std::string& name) {
    struct ::stat st {};
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

/// Moves `item` of the hidden folder to `destination` in the destination's folder, never
/// replacing what may have appeared there since the first check.
void moveIntoPlace(int temporaryFd, const std::string& item, int parentFd, const std::string& destination,
                   bool archive, const fs::path& shown, const Options& options) {
    if (!options.withoutNoReplace) {
        if (::renameat2(temporaryFd, item.c_str(), parentFd, destination.c_str(), RENAME_NOREPLACE) == 0) return;
        if (errno == EEXIST) failWith(CheckFailure::Case::destinationExists);
        if (errno != EINVAL) failWithErrno(errno, shown.string());
    }
    // The file system refuses the flag. A file can still be placed without replacing anything:
    // a hard link fails on any name that exists.
    if (archive) {
        if (::linkat(temporaryFd, item.c_str(), parentFd, destination.c_str(), 0) != 0) {
            if (errno == EEXIST) failWith(CheckFailure::Case::destinationExists);
            failWithErrno(errno, shown.string());
        }
        ::unlinkat(temporaryFd, item.c_str(), 0);
        return;
    }
    // A folder cannot be linked. Between this check and the rename, an empty folder made at the
    // destination would be replaced (rename refuses a file or a folder with contents); such file
    // systems offer nothing atomic to close that window.
    if (existsAt(parentFd, destination)) failWith(CheckFailure::Case::destinationExists);
    if (::renameat(temporaryFd, item.c_str(), parentFd, destination.c_str()) != 0) {
        if (errno == EEXIST || errno == ENOTEMPTY || errno == ENOTDIR)
            failWith(CheckFailure::Case::destinationExists);
        failWithErrno(errno, shown.string());
    }
}

}  // namespace

void write(const PortableCopyPlan& plan, const DocumentCheckSnapshot& snapshot, const fs::path& destination,
           bool zip, GCancellable* cancellable, const Options& options) {
    if (plan.blocked()) failWith(CheckFailure::Case::invalidOutput);
    const fs::path target = fs::absolute(destination);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") failWith(CheckFailure::Case::invalidOutput);
    struct ::stat st {};
    if (::lstat(target.c_str(), &st) == 0) failWith(CheckFailure::Case::destinationExists);
    if (errno != ENOENT) failWithErrno(errno, target.string());

    // Everything below is made through this folder's descriptor, where the move ends too.
    const fs::path parent = target.parent_path();
    const UniqueFd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFd) failWithErrno(errno, parent.string());
    const std::string temporaryName = newTemporaryName();
    if (::mkdirat(parentFd.get(), temporaryName.c_str(), 0700) != 0)
        failWithErrno(errno, (parent / temporaryName).string());
    const TemporaryFolder temporary(parentFd.get(), temporaryName);
    const UniqueFd temporaryFd(
        ::openat(parentFd.get(), temporaryName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!temporaryFd) failWithErrno(errno, (parent / temporaryName).string());

    const std::string documents = "Documents";
    if (::mkdirat(temporaryFd.get(), documents.c_str(), 0777) != 0) failWithErrno(errno, documents);
    const UniqueFd documentsFd(
        ::openat(temporaryFd.get(), documents.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!documentsFd) failWithErrno(errno, documents);

    const std::string& root = snapshot.input.root;
    detail::Sources sources{snapshot, root == "/" ? "/" : root + "/",
                            UniqueFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), options};
    if (!sources.rootFd) failWithErrno(errno, root);
    detail::OutputNames names;
    std::uint64_t total = 0;
    detail::Payload payload;
    for (const auto& entry : plan.entries) {
        stopIfCancelled(cancellable, options, Checkpoint::entry);
        const auto components = names.add(entry.path);
        detail::checkSource(sources, entry);
        detail::entryData(sources, entry, payload);
        total += payload.size();
        if (total > options.limits.totalBytes) failWith(CheckFailure::Case::limit);
        detail::writeEntry(documentsFd.get(), components, payload, options);
    }
    // One document's bytes at a time: let the largest go before the archive is made.
    std::string().swap(payload.bytes);

    detail::writeReport(plan, root, documentsFd.get());
    stopIfCancelled(cancellable, options, Checkpoint::report);

    std::string item = documents;
    if (zip) {
        item = "Documents.zip";
        detail::archive(documentsFd.get(), temporaryFd.get(), item, cancellable, options);
    }
    stopIfCancelled(cancellable, options, Checkpoint::move);
    moveIntoPlace(temporaryFd.get(), item, parentFd.get(), name, zip, target, options);
}

}  // namespace tovra::PortableCopy

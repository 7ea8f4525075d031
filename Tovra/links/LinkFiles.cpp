// LinkFiles.cpp
#include "links/LinkFiles.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "document/DocumentError.hpp"
#include "folders/FileOpsError.hpp"
#include "links/LinkError.hpp"
#include "platform/UniqueFd.hpp"
#include "storage/AtomicFile.hpp"
#include "storage/FileCoordination.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

/// The whole file, read without following a symbolic link; nothing with errno set on failure.
std::optional<std::string> readNoFollow(const fs::path& file, struct ::stat* st = nullptr) {
    // O_NOFOLLOW makes open fail on a symbolic link at the end of the path, so the bytes read are
    // those of the named file itself and not of a target elsewhere.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    // The stamp is taken before the first read. A change made while the bytes are being read then
    // shows as a difference when sameFile compares this stamp with a later one.
    struct ::stat own {};
    if (::fstat(fd.get(), &own) != 0) return std::nullopt;
    if (!S_ISREG(own.st_mode)) {
        // fstat succeeded, so errno says nothing useful here; it is set because callers build
        // their message from it.
        errno = EINVAL;
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const auto got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (st) *st = own;
    return bytes;
}

// Asks with the effective user and group, the ones a write would be made with.
bool writable(const fs::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// Device and inode tell a file that was swapped for another of the same name; size and
// modification time tell one edited in place. A change of mode alone does not count as a change.
bool sameFile(const struct ::stat& a, const struct ::stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

bool mayChange(const fs::path& file) { return writable(file) && !isUserImmutable(file, false); }

namespace {

/// writeGuarded's steps. `lastCheck` runs just before the last check and may call the write
/// off (false); `renamed` once the new bytes are in place; `rereading` makes the last check
/// compare the file's bytes again. Returns false when the write was called off.
bool guardedWrite(std::string_view bytes, std::string_view replacing, const fs::path& file,
                  const std::function<bool()>& lastCheck, const std::function<void()>& renamed, bool rereading) {
    // Held until the function returns, so the comparison, the last check and the rename all happen
    // under one coordination.
    const CoordinatedWrite coordinated(file);
    struct ::stat st {};
    if (::lstat(file.c_str(), &st) != 0) throw LinkError::failed(file, std::error_code(errno, std::generic_category()).message());
    // The folder too: the atomic write puts a new file in it.
    if (S_ISLNK(st.st_mode) || !mayChange(file) || !writable(file.parent_path()))
        throw LinkError::noPermission(file);
    struct ::stat read {};
    const auto present = readNoFollow(file, &read);
    if (!present) throw LinkError::failed(file, std::error_code(errno, std::generic_category()).message());
    // The new bytes were computed from `replacing`; over any other content they would undo
    // someone's edit.
    if (*present != replacing) throw DocumentError::conflict();

    bool calledOff = false;
    // Keeps what lastCheck throws, so the caller gets that exception itself after
    // AtomicFile::write has returned, and not a conflict.
    std::exception_ptr checkFailure;
    AtomicFile::Options options;
    options.followLinks = false;
    options.stillCurrent = [&] {
        try {
            // lastCheck goes before the comparison because it may block for long, as in
            // writeGuardedInOrder; a file changed during that wait is still caught below.
            if (lastCheck && !lastCheck()) {
                calledOff = true;
                return false;
            }
        } catch (...) {
            checkFailure = std::current_exception();
            return false;
        }
        struct ::stat now {};
        if (::lstat(file.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || !sameFile(now, read)) return false;
        if (!rereading) return true;
        // `now` is filled again, from the descriptor the bytes came from, so a file swapped in
        // between the lstat and this open is caught by sameFile. The bytes are compared too, for
        // an edit that left size and time alike.
        const auto again = readNoFollow(file, &now);
        return again && *again == replacing && sameFile(now, read);
    };
    if (renamed)
        options.afterStep = [&](AtomicFile::Step step) {
            if (step == AtomicFile::Step::renamed) renamed();
        };
    if (const auto error = AtomicFile::write(file, bytes, options)) {
        // The order matters: an exception and a call-off both ended the write through a false
        // stillCurrent, so they are told apart before the error itself is looked at.
        if (checkFailure) std::rethrow_exception(checkFailure);
        if (calledOff) return false;
        if (error->changedMeanwhile()) throw DocumentError::conflict();
        throw LinkError::failed(file, error->code.message());
    }
    return true;
}

}  // namespace

void writeGuarded(std::string_view bytes, std::string_view replacing, const fs::path& file,
                  const std::function<void()>& meanwhile) {
    // The result can be ignored: this last check returns true whenever it returns, so the write is
    // never called off. It compares stamps only and does not read the bytes a second time.
    guardedWrite(bytes, replacing, file,
                 [&] {
                     if (meanwhile) meanwhile();
                     return true;
                 },
                 {}, false);
}

std::vector<std::exception_ptr> writeGuardedInOrder(const std::vector<GuardedWrite>& writes, std::size_t threads,
                                                    const std::function<void(std::size_t)>& before) {
    // Sized up front: each worker sets just the entries of the indexes it took, so no lock is
    // needed.
    std::vector<std::exception_ptr> results(writes.size());
    // A write holds its file's lock while it waits for its turn: one file twice waits in order.
    std::set<std::string> files;
    // With more threads, the later write to a file could take the lock and wait for its turn while
    // the earlier one waits for the lock, and neither would go on. Paths are compared by spelling
    // once made absolute: "/n/./a.md" and "/n/a.md" count as one.
    for (const auto& write : writes)
        if (!files.insert(fs::absolute(write.file).lexically_normal().string()).second) threads = 1;

    std::mutex lock;
    std::condition_variable turned;
    std::size_t turn = 0;  // the write whose last check and rename may go now
    bool stopped = false;
    // Whether the run goes on at write i's turn.
    const auto await = [&](std::size_t i) {
        std::unique_lock guard(lock);
        turned.wait(guard, [&] { return turn == i; });
        return !stopped;
    };
    // Ends write i's turn, and only the first call for i counts. A write that got its rename done
    // passes the turn on from there, and the second call, at the end of the loop, finds `turn`
    // moved on. Example: write 1 of 0 to 2 fails its check, so `stopped` is set and `turn` becomes
    // 2; write 2 then wakes, gets false and changes nothing.
    const auto pass = [&](std::size_t i, bool failed) {
        {
            const std::lock_guard guard(lock);
            if (turn != i) return;
            stopped = stopped || failed;
            turn = i + 1;
        }
        // Each waiter waits for its own index, so waking just one might wake the wrong thread.
        turned.notify_all();
    };
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Indexes are handed out in ascending order, so when a write waits, those before it have
        // already been taken by some worker and the turn is sure to reach it.
        for (std::size_t i; (i = next.fetch_add(1)) < writes.size();) {
            const auto& write = writes[i];
            bool waited = false;
            bool goesOn = true;
            std::exception_ptr failure;
            try {
                const bool made = guardedWrite(
                    write.bytes, write.replacing, write.file,
                    [&] {
                        waited = true;
                        goesOn = await(i);
                        if (goesOn && before) before(i);
                        return goesOn;
                    },
                    [&] { pass(i, false); }, true);
                if (!made) failure = std::make_exception_ptr(LinkError::incomplete());
            } catch (...) {
                failure = std::current_exception();
            }
            // A write that failed before its turn still waits for it: the ones before it go first.
            if (!waited) goesOn = await(i);
            // After an earlier failure a write reports incomplete even if it had failed for a
            // reason of its own.
            results[i] = goesOn ? failure : std::make_exception_ptr(LinkError::incomplete());
            pass(i, failure != nullptr);
        }
    };
    std::vector<std::thread> workers;
    // The calling thread works as well, hence the start at 1; with `threads` 0 or 1 it does all
    // the writes alone.
    for (std::size_t t = 1; t < threads && t < writes.size(); ++t) workers.emplace_back(work);
    work();
    for (auto& worker : workers) worker.join();
    return results;
}

void CreatedFile::write() const {
    const CoordinatedWrite coordinated(url);
    // Writing again what is already there succeeds, so a repeated redo does no harm.
    if (const auto present = readNoFollow(url); present && *present == data) return;
    AtomicFile::Options options;
    // Other content under the name is left in place and comes out as file_exists, even if it
    // appeared after the read above.
    options.replace = false;
    if (const auto error = AtomicFile::write(url, data, options)) {
        if (error->code == std::errc::file_exists) throw FileOpsError::exists(url);
        throw LinkError::failed(url, error->code.message());
    }
}

void CreatedFile::remove() const {
    const CoordinatedWrite coordinated(url);
    const auto present = readNoFollow(url);
    if (!present) throw LinkError::failed(url, std::error_code(errno, std::generic_category()).message());
    // A file edited since we wrote it holds the user's work, so it is not deleted.
    if (*present != data) throw DocumentError::conflict();
    if (::unlink(url.c_str()) != 0) throw LinkError::failed(url, std::error_code(errno, std::generic_category()).message());
}

}  // namespace tovra

// JournalStore.cpp - journal files written on one serial queue, and the folder's lock.
#include "storage/JournalStore.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/CHandle.hpp"
#include "platform/SerialQueue.hpp"
#include "storage/AtomicFile.hpp"
#include "storage/DataFolder.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

constexpr const char* kLockName = ".lock";

}  // namespace

fs::path JournalStore::defaultDir(const std::optional<std::string>& configured) {
    if (configured && !configured->empty()) {
        std::error_code error;
        return fs::absolute(*configured, error).lexically_normal();
    }
    return appDataDir() / "Journal";
}

JournalStore::JournalStore(fs::path dir) : reader_(std::move(dir)), queue_(std::make_unique<SerialQueue>()) {
    lock();
}

JournalStore::~JournalStore() {
    queue_.reset();  // runs what is still queued
}

bool JournalStore::lock() {
    if (locked_) return true;
    if (!makePrivateDir(dir())) return false;
    if (!lockFd_) lockFd_.reset(::open((dir() / kLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lockFd_) return false;
    // Released by the kernel when the process ends, however it ends.
    locked_ = ::flock(lockFd_.get(), LOCK_EX | LOCK_NB) == 0;
    return locked_;
}

bool JournalStore::ownsEntries() { return lock(); }

std::optional<Journal::Taken> JournalStore::take(const std::string& path, std::span<const std::uint8_t> fileSha) {
    if (!ownsEntries()) return std::nullopt;
    drainSync();
    return reader_.take(path, fileSha);
}

fs::path JournalStore::newEntryFile() {
    CHandle<char, g_free> uuid(g_uuid_string_random());
    return dir() / (std::string(uuid.get()) + ".json");
}

void JournalStore::write(const std::optional<std::string>& path, const std::optional<std::string>& base,
                         std::shared_ptr<TovraCore::RopeMirror> snapshot, std::optional<std::string> encoding,
                         const fs::path& to) {
    queue_->async([dir = dir(), path, base, snapshot = std::move(snapshot), encoding = std::move(encoding), to] {
        // A folder someone else can write is no place for the user's text.
        if (!makePrivateDir(dir)) {
            g_debug("journal: %s is not a private folder; %s not written", dir.c_str(), to.c_str());
            return;
        }
        // The text is copied here, off the main thread; later edits do not reach this snapshot.
        const auto json = journalEntryJSON({path, base, snapshot->text(), encoding});
        AtomicFile::Options options;
        options.modeIfNew = 0600;
        options.followLinks = false;
        if (const auto error = AtomicFile::write(to, json, options))
            g_debug("journal: %s", error->message().c_str());
    });
}

void JournalStore::remove(const fs::path& file) {
    queue_->async([file] { ::unlink(file.c_str()); });
}

void JournalStore::drain() { drainSync(); }

void JournalStore::drainSync() { queue_->sync(); }

std::vector<Journal::Taken> JournalStore::entries() {
    drainSync();
    return reader_.entries();
}

bool JournalStore::adopted(const fs::path& file) const { return reader_.adopted(file); }

void JournalStore::adopt(const fs::path& file) { reader_.adopt(file); }

}  // namespace tovra

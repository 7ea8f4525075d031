// JournalStore.cpp - journal files written on one serial queue, the folder's lock, recovery.
#include "JournalStore.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AtomicFile.hpp"
#include "FileBytes.hpp"
#include "CHandle.hpp"
#include "DataFolder.hpp"
#include "Functions.hpp"
#include "MarkdownDocument.hpp"
#include "RopeMirror.hpp"
#include "SerialQueue.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

constexpr const char* kLockName = ".lock";


bool isRegularFile(const fs::path& file) {
    std::error_code error;
    return fs::is_regular_file(file, error);
}

}  // namespace

// One run of recover(): entries still to settle, and what to do when none is left.
struct JournalStore::Recovery {
    JournalRecoveryHost host;
    std::function<void()> done;
    std::size_t waiting = 0;

    void finishOne() {
        if (--waiting == 0) std::exchange(done, nullptr)();
    }
};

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
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool JournalStore::lock() {
    if (locked_) return true;
    if (!makePrivateDir(dir())) return false;
    if (lockFd_ < 0)
        lockFd_ = ::open((dir() / kLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd_ < 0) return false;
    // Released by the kernel when the process ends, however it ends.
    locked_ = ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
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

void JournalStore::recover(JournalRecoveryHost host, std::function<void()> done) {
    const auto found = ownsEntries() ? entries() : std::vector<Taken>{};
    if (found.empty()) {
        done();
        return;
    }
    auto recovery = std::make_shared<Recovery>(Recovery{std::move(host), std::move(done), found.size()});
    for (const auto& entry : found) {
        if (entry.entry.path && isRegularFile(*entry.entry.path) && recovery->host.openFile) {
            recovery->host.openFile(*entry.entry.path, [this, recovery, entry] { settle(recovery, entry); });
        } else {
            settle(recovery, entry);
        }
    }
}

void JournalStore::settle(const std::shared_ptr<Recovery>& recovery, const Taken& taken) {
    const auto& entry = taken.entry;
    if (reader_.adopted(taken.file)) {
        // A document took it and owns the file now.
        recovery->finishOne();
        return;
    }
    if (entry.path) {
        if (const auto bytes = readWhole(*entry.path); bytes && TovraCore::decodeText(*bytes).text == entry.text) {
            remove(taken.file);
            recovery->finishOne();
            return;
        }
    }
    // The text no longer matches any file: it opens untitled and keeps its entry, so a second
    // crash before it is saved loses nothing.
    auto document = recovery->host.makeUntitled ? recovery->host.makeUntitled() : nullptr;
    if (document) {
        reader_.adopt(taken.file);
        document->takeRecoveredText(entry.text, taken.file);
        if (recovery->host.show) recovery->host.show(document);
        document->syncEditedState();
        document->journalChanged(true);
    }
    recovery->finishOne();
}

}  // namespace tovra

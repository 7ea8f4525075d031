// FileCoordination.cpp
#include "storage/FileCoordination.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace fs = std::filesystem;

namespace tovra {

// Serialises work on one path through a process-wide table that maps each normalised path to a
// counted mutex. The constructor registers under the table's mutex and then waits on the entry's
// own one; the destructor unlocks first and then gives up its count, and the last holder erases
// the entry.
struct CoordinatedWrite::Entry {
    std::mutex lock;
    int holders = 0;  // guarded by the table's mutex
};

namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<CoordinatedWrite::Entry>> entries;
};

Table& table() {
    static Table shared;
    return shared;
}

std::string keyOf(const fs::path& path) {
    std::error_code ignored;
    auto absolute = fs::absolute(path, ignored);
    if (absolute.empty()) absolute = path;
    return absolute.lexically_normal().string();
}

}  // namespace

CoordinatedWrite::CoordinatedWrite(const fs::path& path) : key_(keyOf(path)) {
    {
        auto& shared = table();
        const std::lock_guard guard(shared.mutex);
        auto& slot = shared.entries[key_];
        if (!slot) slot = std::make_shared<Entry>();
        ++slot->holders;
        entry_ = slot;
    }
    // Taken after the table's mutex is released, so a wait for one path does not hold up other
    // paths. The count raised above keeps the entry in the table meanwhile.
    entry_->lock.lock();
}

CoordinatedWrite::~CoordinatedWrite() {
    entry_->lock.unlock();
    auto& shared = table();
    const std::lock_guard guard(shared.mutex);
    if (--entry_->holders == 0) shared.entries.erase(key_);
}

bool isUserImmutable(const fs::path& path, bool followLinks) {
    struct ::statx attributes {};
    if (::statx(AT_FDCWD, path.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &attributes) != 0)
        return false;
    return (attributes.stx_attributes_mask & STATX_ATTR_IMMUTABLE) && (attributes.stx_attributes & STATX_ATTR_IMMUTABLE);
}

}  // namespace tovra

// HomeWalk.cpp - readdir with the entry types the file system gives, lstat only where it gives
// none, so that a large home folder costs one pass over its folders.
#include "notes/HomeWalk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>

#include "folders/Folding.hpp"
#include "platform/FolderWalk.hpp"
#include "platform/PathNames.hpp"
#include "platform/UniqueFd.hpp"
#include "storage/NoteFiles.hpp"

namespace tovra {

namespace {

// Every so many entries the clock and the cancellation are looked at.
constexpr std::size_t kCheckEvery = 256;

}  // namespace

HomeFiles walkHome(const std::filesystem::path& home, const HomeWalkBudget& budget, const std::atomic<bool>& cancelled) {
    HomeFiles found;
    const auto deadline = std::chrono::steady_clock::now() + budget.time;
    std::size_t entries = 0;
    std::deque<std::filesystem::path> folders{home};
    while (!folders.empty()) {
        if (cancelled.load(std::memory_order_relaxed)) {
            found.complete = false;
            break;
        }
        const auto folder = std::move(folders.front());
        folders.pop_front();
        // The home folder itself may be a link (to another disk, say); links below it are not
        // followed.
        const int noFollow = folder == home ? 0 : O_NOFOLLOW;
        FolderStream dir(UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | noFollow | O_CLOEXEC)));
        if (!dir) continue;
        // Sorted within a folder, so that a walk cut short always keeps the same files.
        std::vector<std::pair<std::string, bool>> items;  // name, is a folder
        while (const dirent* entry = dir.next()) {
            if (++entries > budget.entries ||
                (entries % kCheckEvery == 0 &&
                 (cancelled.load(std::memory_order_relaxed) || std::chrono::steady_clock::now() >= deadline))) {
                found.complete = false;
                break;
            }
            const std::string_view name(entry->d_name);
            if (name.empty() || name[0] == '.') continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct stat info{};
                if (::fstatat(dir.fd(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_DIR)
                items.emplace_back(std::string(name), true);
            else if (type == DT_REG && isNoteName(name))
                items.emplace_back(std::string(name), false);
        }
        std::sort(items.begin(), items.end());
        for (auto& [name, isFolder] : items) {
            if (isFolder) {
                folders.push_back(folder / name);
            } else {
                found.foldedNames.push_back(fold(validUtf8(name)));
                found.paths.push_back(folder / name);
            }
        }
        if (!found.complete) break;
    }
    return found;
}

}  // namespace tovra

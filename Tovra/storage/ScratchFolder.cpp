// ScratchFolder.cpp
#include "storage/ScratchFolder.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/WriteAll.hpp"
#include "storage/DataFolder.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Finds a private folder for short-lived files and writes files into such folders. scratchDir
// prefers one under the runtime directory; failing that, it makes a temporary folder once, keeps
// it in gRunFolder under gLock and reuses it. writePrivateFile fills a hidden sibling and renames
// it into place.
std::mutex gLock;
std::optional<fs::path> gRunFolder;

void removeRunFolder() {
    std::error_code ignored;
    if (gRunFolder) fs::remove_all(*gRunFolder, ignored);
}

}  // namespace

std::optional<fs::path> scratchDir() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && fs::path(runtime).is_absolute()) {
        const auto folder = fs::path(runtime) / "tovra";
        if (makePrivateDir(folder)) return folder;
    }
    const std::lock_guard lock(gLock);
    if (!gRunFolder) {
        GError* error = nullptr;
        char* made = g_dir_make_tmp("tovra-XXXXXX", &error);
        if (!made) {
            g_clear_error(&error);
            return std::nullopt;
        }
        gRunFolder = fs::path(made);
        g_free(made);
        std::atexit(removeRunFolder);
    }
    // Tested on each call, not just after creation, because the folder may have been removed or
    // its mode changed since.
    if (!ownedAndPrivate(*gRunFolder)) return std::nullopt;
    return gRunFolder;
}

bool writePrivateFile(const fs::path& folder, std::string_view name, std::string_view bytes) {
    std::string temporary = (folder / ("." + std::string(name) + ".XXXXXX")).string();
    // mkostemp opens with O_CREAT | O_EXCL and mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Closed even when writing failed, so the descriptor does not leak; an error from close also
    // counts as failure.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), (folder / name).c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace tovra

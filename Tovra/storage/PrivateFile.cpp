// PrivateFile.cpp
#include "storage/PrivateFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/WriteAll.hpp"

namespace fs = std::filesystem;

namespace tovra {

// Writes the bytes under a temporary name in the target folder, flushes and closes that file, and
// only then renames it, so whoever opens the final name finds the old contents or the complete new
// ones.
bool writePrivateFile(const fs::path& folder, std::string_view name, std::string_view bytes) {
    std::string temporary = (folder / ("." + std::string(name) + ".XXXXXX")).string();
    // mkostemp opens with O_CREAT | O_EXCL and mode 0600.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), (folder / name).c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace tovra

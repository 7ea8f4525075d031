// NoteFile.cpp
#include "folders/NoteFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "folders/FileOps.hpp"

#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"

namespace tovra {

int createNoteFile(const std::filesystem::path& file, std::string_view bytes) {
    // O_EXCL: an existing note is never reused or truncated, and a link there counts as taken.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kNoteFileMode));
    if (!fd) return errno;
    if (writeAll(fd.get(), bytes) && fd.close() == 0) return 0;
    const int error = errno;
    // The file is ours: a half-written note would later be taken for the finished one.
    ::unlink(file.c_str());
    return error;
}

std::filesystem::path createFreeNoteFile(const std::filesystem::path& folder, std::string_view name, std::string_view bytes) {
    // Bounded: a name taken again and again between the look and the create ends in its error.
    constexpr int kAttempts = 100;
    for (int attempt = 1;; ++attempt) {
        const auto target = FileOps::freePath(name, folder);
        const int error = createNoteFile(target, bytes);
        if (error == 0) return target;
        // Taken between the look and the create: the next free name.
        if (error == EEXIST && attempt < kAttempts) continue;
        throw std::filesystem::filesystem_error(std::generic_category().message(error), target,
                                                std::error_code(error, std::generic_category()));
    }
}

}  // namespace tovra

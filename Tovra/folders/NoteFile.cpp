// NoteFile.cpp
#include "folders/NoteFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace tovra

// PngFile.cpp
#include "PngFile.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/PathNames.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"

namespace fs = std::filesystem;

namespace tovra::preview {

namespace {

// Cairo calls this once or more while encoding the PNG. `fd` points to the plain int that writePng
// keeps in `raw`, so that variable has to live until the stream call returns.
cairo_status_t writeChunk(void* fd, const unsigned char* data, unsigned int length) {
    return writeAll(*static_cast<int*>(fd), std::string_view(reinterpret_cast<const char*>(data), length))
               ? CAIRO_STATUS_SUCCESS
               : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

std::string writePng(cairo_surface_t* surface, const fs::path& out) {
    // The run's time limit waits until the temporary sibling is gone, so it never stays behind.
    sigset_t alarm;
    sigset_t before;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ::sigprocmask(SIG_BLOCK, &alarm, &before);
    // A bare name such as "a.png" has no parent path, so its sibling goes into the current folder.
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    // The sibling sits in the target's own folder, so the rename stays on one file system. For
    // "t/a.png" the template is "t/.a.png.XXXXXX", whose X's mkstemp replaces in place.
    std::string name = (folder / ("." + out.filename().string() + ".XXXXXX")).string();
    int failure = 0;
    if (UniqueFd fd(::mkstemp(name.data())); !fd) {
        failure = errno;
        // An empty name tells the cleanup below that there is no file to unlink.
        name.clear();
    } else {
        int raw = fd.get();
        if (cairo_surface_write_to_png_stream(surface, writeChunk, &raw) != CAIRO_STATUS_SUCCESS) failure = EIO;
        // mkstemp makes the file readable by its owner alone.
        if (failure == 0 && ::fchmod(fd.get(), 0644) != 0) failure = errno;
        // Closing can report a late write error, so it comes before the rename; an earlier failure
        // keeps its own code.
        if (fd.close() != 0 && failure == 0) failure = errno;
        if (failure == 0 && ::rename(name.c_str(), out.c_str()) != 0) failure = errno;
    }
    if (failure != 0 && !name.empty()) ::unlink(name.c_str());
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (failure != 0) return displayPath(out) + ": " + std::strerror(failure);
    return {};
}

}  // namespace tovra::preview

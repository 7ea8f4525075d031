// PreviewFolders.cpp
#include "PreviewFolders.hpp"

#include <cstdlib>
#include <system_error>

#ifndef TOVRA_BUILD_PAGE_DIR
#error "TOVRA_BUILD_PAGE_DIR must name the editor page built into the build folder"
#endif
#ifndef TOVRA_DATADIR_FROM_BINDIR
#error "TOVRA_DATADIR_FROM_BINDIR must name the install's data folder relative to its bin folder"
#endif

namespace fs = std::filesystem;

namespace tovra::preview {

namespace {

fs::path folder(const char* variable, const char* installed) {
    if (const char* dir = std::getenv(variable); dir && *dir) return dir;
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = (exe.parent_path() / TOVRA_DATADIR_FROM_BINDIR / "tovra" / installed).lexically_normal();
        if (fs::is_directory(beside, error)) return beside;
    }
    return TOVRA_BUILD_PAGE_DIR;
}

}  // namespace

fs::path previewDir() { return folder("TOVRA_PREVIEW_DIR", "preview"); }

fs::path webDir() { return folder("TOVRA_WEB_DIR", "web"); }

}  // namespace tovra::preview

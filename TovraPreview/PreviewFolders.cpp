// PreviewFolders.cpp
#include "PreviewFolders.hpp"

#include <cstdlib>
#include <system_error>

#ifndef TOVRA_BUILD_PAGE_DIR
#error "TOVRA_BUILD_PAGE_DIR must name the editor page built into the build folder"
#endif
#ifndef TOVRA_BUILD_LOCALE_DIR
#error "TOVRA_BUILD_LOCALE_DIR must name the build folder's compiled catalogues"
#endif
#ifndef TOVRA_DATADIR_FROM_BINDIR
#error "TOVRA_DATADIR_FROM_BINDIR must name the install's data folder relative to its bin folder"
#endif

namespace fs = std::filesystem;

namespace tovra::preview {

namespace {

// The data folder of the install the executable belongs to (<prefix>/share), or empty.
fs::path installedData() {
    std::error_code error;
    // The link names the running executable itself, whatever the current folder or the search
    // path.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // Folds ".." by text alone: an executable in /opt/x/bin with "../share" gives /opt/x/share.
    return (exe.parent_path() / TOVRA_DATADIR_FROM_BINDIR).lexically_normal();
}

// Shared by previewDir and webDir, which differ in the variable and the subfolder but end at the
// same built page.
fs::path folder(const char* variable, const char* installed) {
    // A variable set to nothing counts as unset; any other value is taken without a check that the
    // folder exists.
    if (const char* dir = std::getenv(variable); dir && *dir) return dir;
    std::error_code error;
    // With the error code an unreadable folder counts as absent instead of throwing.
    if (const fs::path data = installedData(); !data.empty() && fs::is_directory(data / "tovra" / installed, error))
        return data / "tovra" / installed;
    return TOVRA_BUILD_PAGE_DIR;
}

}  // namespace

fs::path previewDir() { return folder("TOVRA_PREVIEW_DIR", "preview"); }

fs::path webDir() { return folder("TOVRA_WEB_DIR", "web"); }

fs::path localeDir() {
    // Does not go through folder(), because here the folder tested for and the folder returned are
    // different ones.
    if (const char* dir = std::getenv("TOVRA_LOCALE_DIR"); dir && *dir) return dir;
    std::error_code error;
    // An install shows by its tovra folder; its catalogues are in share/locale.
    if (const fs::path data = installedData(); !data.empty() && fs::is_directory(data / "tovra", error))
        return data / "locale";
    return TOVRA_BUILD_LOCALE_DIR;
}

}  // namespace tovra::preview

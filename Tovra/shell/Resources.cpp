// Resources.cpp - environment first, then the installed layout, then the source or build tree.
#include "shell/Resources.hpp"

#include <cstdlib>
#include <system_error>

#ifndef TOVRA_SOURCE_RESOURCES_DIR
#error "TOVRA_SOURCE_RESOURCES_DIR must name the source tree's resources folder"
#endif
#ifndef TOVRA_BUILD_WEB_DIR
#error "TOVRA_BUILD_WEB_DIR must name the editor page built into the build folder"
#endif
#ifndef TOVRA_BUILD_LOCALE_DIR
#error "TOVRA_BUILD_LOCALE_DIR must name the build folder's compiled catalogues"
#endif
#ifndef TOVRA_DATADIR_FROM_BINDIR
#error "TOVRA_DATADIR_FROM_BINDIR must name the install's data folder relative to its bin folder"
#endif

namespace fs = std::filesystem;

namespace tovra::Resources {

namespace {

const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The data folder of the install the executable belongs to (<prefix>/share), or empty when
// unknown. Whether it is an install shows by its tovra folder.
fs::path installedData() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (exe.parent_path() / TOVRA_DATADIR_FROM_BINDIR).lexically_normal();
}

bool isDirectory(const fs::path& p) {
    std::error_code error;
    return !p.empty() && fs::is_directory(p, error);
}

}  // namespace

fs::path root() {
    if (const char* dir = nonEmptyEnv("TOVRA_RESOURCES_DIR")) return dir;
    if (const fs::path installed = installedData() / "tovra"; isDirectory(installed)) return installed;
    return TOVRA_SOURCE_RESOURCES_DIR;
}

fs::path path(std::string_view name) { return root() / fs::path(name); }

fs::path webDir() {
    if (const char* dir = nonEmptyEnv("TOVRA_WEB_DIR")) return dir;
    if (const fs::path installed = installedData() / "tovra" / "web"; isDirectory(installed)) return installed;
    return TOVRA_BUILD_WEB_DIR;
}

fs::path localeDir() {
    if (const char* dir = nonEmptyEnv("TOVRA_LOCALE_DIR")) return dir;
    // An installed build keeps its catalogues in the data folder's locale/.
    if (const fs::path data = installedData(); isDirectory(data / "tovra")) return data / "locale";
    return TOVRA_BUILD_LOCALE_DIR;
}

}  // namespace tovra::Resources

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

namespace fs = std::filesystem;

namespace tovra::Resources {

namespace {

const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The folder above the executable's folder (the install prefix), or empty when unknown.
fs::path prefix() {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return exe.parent_path().parent_path();
}

bool isDirectory(const fs::path& p) {
    std::error_code error;
    return !p.empty() && fs::is_directory(p, error);
}

}  // namespace

fs::path root() {
    if (const char* dir = nonEmptyEnv("TOVRA_RESOURCES_DIR")) return dir;
    if (const fs::path installed = prefix() / "share" / "tovra"; isDirectory(installed)) return installed;
    return TOVRA_SOURCE_RESOURCES_DIR;
}

fs::path path(std::string_view name) { return root() / fs::path(name); }

fs::path webDir() {
    if (const char* dir = nonEmptyEnv("TOVRA_WEB_DIR")) return dir;
    if (const fs::path installed = prefix() / "share" / "tovra" / "web"; isDirectory(installed)) return installed;
    return TOVRA_BUILD_WEB_DIR;
}

fs::path localeDir() {
    if (const char* dir = nonEmptyEnv("TOVRA_LOCALE_DIR")) return dir;
    // An installed build keeps its catalogues in the prefix's share/locale.
    if (const fs::path base = prefix(); isDirectory(base / "share" / "tovra")) return base / "share" / "locale";
    return TOVRA_BUILD_LOCALE_DIR;
}

}  // namespace tovra::Resources

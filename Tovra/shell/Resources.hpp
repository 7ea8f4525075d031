// Resources.hpp - where the application's read-only resources are found.
#pragma once

#include <filesystem>
#include <string_view>

namespace tovra::Resources {

/// The resources folder: $TOVRA_RESOURCES_DIR when set, else the install's share/tovra (found
/// from the executable's folder) when that folder exists, else the source tree's resources/.
std::filesystem::path root();

/// A resource by its relative name, e.g. path("settings.schema.json"). The file may not exist.
std::filesystem::path path(std::string_view name);

/// The editor page's folder: $TOVRA_WEB_DIR when set, else the install's share/tovra/web when it
/// exists, else the page built into the build folder (web/ holds only its sources).
std::filesystem::path webDir();

/// The compiled message catalogues (<dir>/<lang>/LC_MESSAGES/tovra.mo): $TOVRA_LOCALE_DIR when
/// set, else the install's share/locale in an installed build, else the catalogues compiled
/// into the build folder.
std::filesystem::path localeDir();

}  // namespace tovra::Resources

// PreviewFolders.hpp - where the program finds its renderer and the editor page's scripts:
// the environment first, then the install beside the executable, then the build folder.
#pragma once

#include <filesystem>

namespace tovra::preview {

/// ql.js and ql.css: $TOVRA_PREVIEW_DIR, ../share/tovra/preview, the built page.
std::filesystem::path previewDir();
/// math-worker.js: $TOVRA_WEB_DIR, ../share/tovra/web, the built page.
std::filesystem::path webDir();
/// The application's message catalogues: $TOVRA_LOCALE_DIR, ../share/locale of an install, the
/// build folder's.
std::filesystem::path localeDir();

}  // namespace tovra::preview

// SystemOpen.hpp - files that are not notes go to the desktop's application for their type.
#pragma once

#include <filesystem>

namespace tovra {

/// Opens `file` with the default application of its content type, never running the file
/// itself; failures are logged.
void openWithDefaultApplication(const std::filesystem::path& file);

}  // namespace tovra

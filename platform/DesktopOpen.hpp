// DesktopOpen.hpp - handing files to the desktop: the application for their type, and the file
// manager.
#pragma once

#include <filesystem>

namespace tovra {

/// Opens `file` with the default application of its content type, never running the file
/// itself; failures are logged.
void openWithDefaultApplication(const std::filesystem::path& file);

/// Asks the file manager (org.freedesktop.FileManager1 on the session bus) to show `item`
/// selected; without one that answers, opens the folder that holds it. Returns at once.
void showInFileManager(const std::filesystem::path& item);

}  // namespace tovra

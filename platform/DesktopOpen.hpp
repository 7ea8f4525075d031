// DesktopOpen.hpp - handing files to the desktop: the application for their type, and the file
// manager.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tovra {

/// Opens `file` with the default application of its content type, never running the file
/// itself; failures are logged. Returns whether an application was started.
bool openWithDefaultApplication(const std::filesystem::path& file);

/// Hands a web or mail `address` to the desktop's handler of its scheme; failures are logged.
/// Returns whether a handler was started.
bool openAddress(const std::string& address);

/// Asks the file manager (org.freedesktop.FileManager1 on the session bus) to show `item`
/// selected; without one that answers, opens the folder that holds it. Returns at once; `done`
/// (may be empty) later learns whether either was shown.
void showInFileManager(const std::filesystem::path& item, std::function<void(bool shown)> done = {});

}  // namespace tovra

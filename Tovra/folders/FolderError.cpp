// FolderError.cpp
#include "folders/FolderError.hpp"

#include <glib.h>

#include "TovraCore/CoreError.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"

namespace tovra {

FolderError::FolderError(Case kind, int code, std::filesystem::path path, std::string message)
    : kind_(kind), code_(code), path_(std::move(path)), message_(std::move(message)) {}

FolderError FolderError::unavailable() {
    // Code 0 and an empty path mark an error that did not come from a failed system call.
    return {Case::unavailable, 0, {}, Localization::title("The project folder isn’t available.")};
}

FolderError FolderError::unreadableSettings() {
    return {Case::unreadable, 0, {}, Localization::title("Couldn’t read the folder settings.")};
}

FolderError FolderError::unreadableTemplate() {
    // Shares its kind with unreadableSettings, so only the message tells the two apart.
    return {Case::unreadable, 0, {}, Localization::title("Couldn’t read the daily note template.")};
}

FolderError FolderError::settingsChanged() {
    return {Case::changed, 0, {}, Localization::title("Folder settings changed. Reload them before saving.")};
}

FolderError FolderError::system(std::string sentence, int code, const std::filesystem::path& path) {
    // The code is kept as a number as well as turned into text, so callers can test for a
    // particular errno value without parsing the message.
    sentence += " " + validUtf8(g_strerror(code));
    return {Case::system, code, path, std::move(sentence)};
}

std::string errorDetail(const std::exception& error) {
    // The pointer form of dynamic_cast gives null for other exception types instead of throwing,
    // and the core test must come before is, which needs a real object.
    if (const auto* core = dynamic_cast<const TovraCore::CoreError*>(&error);
        core && core->is<TovraCore::CoreError::InvalidWorkspace>())
        return core->as<TovraCore::CoreError::InvalidWorkspace>().message;
    return error.what();
}

}  // namespace tovra

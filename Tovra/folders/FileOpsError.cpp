// FileOpsError.cpp
#include "folders/FileOpsError.hpp"

#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"

namespace tovra {

FileOpsError::FileOpsError(Case kind, std::filesystem::path path, std::string message)
    : kind_(kind), path_(std::move(path)), message_(std::move(message)) {}

FileOpsError FileOpsError::linksBusy() {
    // The path stays empty because the refusal concerns pending link updates, not one item.
    return {Case::linksBusy, {}, Localization::title("File links are still updating. Try again in a moment.")};
}

FileOpsError FileOpsError::exists(const std::filesystem::path& destination) {
    return {Case::exists, destination,
            Localization::format("An item named “%@” already exists in this location.",
                                 {displayBaseName(destination)})};
}

FileOpsError FileOpsError::noTrash(const std::filesystem::path& item) {
    return {Case::noTrash, item,
            Localization::format("“%@” can’t be moved to the Trash because its drive has no Trash.",
                                 {displayBaseName(item)})};
}

// Builds the message from two parts: "The folder couldn’t be created." with the reason "Permission
// denied" becomes "The folder couldn’t be created. Permission denied".
FileOpsError FileOpsError::failed(std::string sentence, const std::filesystem::path& path, std::string_view reason) {
    // An empty reason adds nothing, not even the space. The reason may be raw system text, so it
    // passes through validUtf8 before it joins a message meant for display.
    if (!reason.empty()) sentence += " " + validUtf8(reason);
    return {Case::failed, path, std::move(sentence)};
}

}  // namespace tovra

// LinkError.cpp
#include "links/LinkError.hpp"

#include <cstdint>

#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"

namespace tovra {

// The factories below all build their errors here. `path` keeps the full path for the caller,
// while `message` is ready to show and already localized; the path is empty when no single file is
// meant.
LinkError::LinkError(Case kind, std::filesystem::path path, std::string message)
    : kind_(kind), path_(std::move(path)), message_(std::move(message)) {}

LinkError LinkError::noPermission(const std::filesystem::path& file) {
    return {Case::noPermission, file,
            Localization::format("You don’t have permission to edit “%@”.", {displayBaseName(file)})};
}

// The sentence names no file, so the path is the only thing that tells which document changed.
LinkError LinkError::changedSinceRewrite(const std::filesystem::path& file) {
    return {Case::changedSinceRewrite, file, Localization::title("The document changed after its links were updated.")};
}

// The reason follows the localized sentence as it was given, without translation. An empty one
// adds nothing, not even the space.
LinkError LinkError::failed(const std::filesystem::path& file, std::string_view reason) {
    auto message = Localization::format("“%@” couldn’t be written.", {displayBaseName(file)});
    if (!reason.empty()) message += " " + std::string(reason);
    return {Case::failed, file, std::move(message)};
}

// Built like failed(), but for a file that could not be read; its own case lets callers tell the
// two apart.
LinkError LinkError::unreadable(const std::filesystem::path& file, std::string_view reason) {
    auto message = Localization::format("The file “%@” couldn’t be opened.", {displayBaseName(file)});
    if (!reason.empty()) message += " " + std::string(reason);
    return {Case::unreadable, file, std::move(message)};
}

LinkError LinkError::unknownEncoding(const std::filesystem::path& file) {
    return {Case::unknownEncoding, file,
            Localization::format(
                "The file “%@” couldn’t be opened because the text encoding of its contents can’t be determined.",
                {displayBaseName(file)})};
}

// The path is left empty because the message speaks of several documents.
LinkError LinkError::incomplete() {
    return {Case::incomplete, {}, Localization::title("Some file links couldn’t be updated. Check the affected documents.")};
}

// One file is named in the message and kept as the path. Any other number gives an empty path and
// a count, so three files read "Links in 3 documents…".
LinkError LinkError::leftOut(const std::vector<std::string>& files) {
    if (files.size() == 1)
        return {Case::leftOut, files.front(),
                Localization::format("Links in “%@” weren’t updated because the document is too large. Choose Tools ▸ "
                                     "Check Links… to review them.",
                                     {displayBaseName(files.front())})};
    return {Case::leftOut, {},
            Localization::formatCount("Links in %@ document weren’t updated because there was too much to read. Choose "
                                      "Tools ▸ Check Links… to review them.",
                                      "Links in %@ documents weren’t updated because there was too much to read. Choose "
                                      "Tools ▸ Check Links… to review them.",
                                      static_cast<std::int64_t>(files.size()))};
}

}  // namespace tovra

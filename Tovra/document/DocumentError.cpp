// DocumentError.cpp
#include "document/DocumentError.hpp"

#include <utility>

#include "shell/Localization.hpp"

namespace tovra {

// Builds each failure with its localised message already made, so reading it later is just
// returning a stored string. The private constructor leaves the named factories to pair each case
// with its text, and they leave empty whichever of detail and encoding name doesn't apply.
DocumentError::DocumentError(Case kind, std::string detail, std::string encodingName, std::string message)
    : kind_(kind), detail_(std::move(detail)), encodingName_(std::move(encodingName)), message_(std::move(message)) {}

DocumentError DocumentError::flushFailed(std::string reason) {
    // The reason goes into detail alone; the message stays general.
    return {Case::flushFailed, std::move(reason), {}, Localization::title("The editor couldn\u2019t complete the operation.")};
}

DocumentError DocumentError::readOnly(std::string encodingName) {
    // Formatted first, while encodingName still has its text; the return below moves it away.
    std::string message = Localization::format(
        "This %@ file is read-only. Choose Reopen With or Convert to UTF-8 in File \u25b8 Text Encoding to edit it.",
        {encodingName});
    return {Case::readOnly, {}, std::move(encodingName), std::move(message)};
}

DocumentError DocumentError::unencodable(std::string character, std::string encodingName) {
    // The arguments fill the placeholders in order, character then encoding, and must be read
    // before both are moved below.
    std::string message = Localization::format(
        "\u201c%@\u201d can\u2019t be saved in %@. Remove it, or choose File \u25b8 Text Encoding \u25b8 Convert to UTF-8.",
        {character, encodingName});
    return {Case::unencodable, std::move(character), std::move(encodingName), std::move(message)};
}

DocumentError DocumentError::conflict() {
    return {Case::conflict, {}, {}, Localization::title("The file was changed by another application.")};
}

DocumentError DocumentError::missing() {
    return {Case::missing, {}, {}, Localization::title("The file is no longer at its location.")};
}

DocumentError DocumentError::locked() {
    return {Case::locked, {}, {}, Localization::title("The file is locked. Unlock it to make changes.")};
}

}  // namespace tovra

// SaveFailure.cpp
#include "document/SaveFailure.hpp"

#include <glib.h>

#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "storage/AtomicFile.hpp"

namespace tovra {

SaveFailure::SaveFailure(Kind kind, std::optional<DocumentError> document, std::error_code code, std::string message,
                         std::string detail)
    : kind_(kind),
      document_(std::move(document)),
      code_(code),
      message_(std::move(message)),
      detail_(std::move(detail)) {}

SaveFailure SaveFailure::cancelled() { return {Kind::cancelled, std::nullopt, {}, {}, {}}; }

SaveFailure SaveFailure::from(DocumentError error) {
    std::string message = error.message();
    return {Kind::document, std::move(error), {}, std::move(message), {}};
}

SaveFailure SaveFailure::from(const AtomicWriteError& error, const std::filesystem::path& file) {
    // The file name goes into a label: bytes that are not UTF-8 are shown as U+FFFD. The
    // system's text is in the user's language and UTF-8 (std::error_code::message is neither).
    auto message = Localization::format("The document \u201c%@\u201d could not be saved.", {displayBaseName(file)});
    std::string reason = error.code.category() == std::generic_category() || error.code.category() == std::system_category()
                             ? g_strerror(error.code.value())
                             : error.code.message();
    return {Kind::write, std::nullopt, error.code, std::move(message), validUtf8(reason)};
}

}  // namespace tovra

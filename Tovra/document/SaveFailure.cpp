// SaveFailure.cpp
#include "document/SaveFailure.hpp"

#include "storage/AtomicFile.hpp"

namespace tovra {

SaveFailure::SaveFailure(Kind kind, std::optional<DocumentError> document, std::error_code code, std::string message)
    : kind_(kind), document_(std::move(document)), code_(code), message_(std::move(message)) {}

SaveFailure SaveFailure::cancelled() { return {Kind::cancelled, std::nullopt, {}, {}}; }

SaveFailure SaveFailure::from(DocumentError error) {
    std::string message = error.message();
    return {Kind::document, std::move(error), {}, std::move(message)};
}

SaveFailure SaveFailure::from(const AtomicWriteError& error) {
    return {Kind::write, std::nullopt, error.code, error.message()};
}

}  // namespace tovra

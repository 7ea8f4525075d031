// EncodingNames.hpp - the names under which encodings are shown to the user.
#pragma once

#include <string>

#include "TovraCore/Records.hpp"

namespace tovra {

/// The display name of an encoding ("Western (ISO Latin 1)" for ISO-8859-1); the encoding's
/// label when the table has no name for it.
std::string encodingDisplayName(const TovraCore::TextEncoding& encoding);
/// The display name in the interface language, as messages and dialogs show it.
std::string encodingTitle(const TovraCore::TextEncoding& encoding);

}  // namespace tovra

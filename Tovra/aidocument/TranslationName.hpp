// TranslationName.hpp - the name of a translation's file: the source's name with the language's
// ISO 639 code (or the language as typed, made safe) before its extension.
#pragma once

#include <string>

namespace tovra {

/// The code of the first ISO 639 language whose English name is `language` (any case), in the
/// platform's order; else `language` with "/" and NUL, and a leading ".", each made "-", so the
/// name never leaves its folder nor hides.
std::string translationSuffix(const std::string& language);

/// "Notes.md" into "German": "Notes.de.md"; a name without an extension gets "md".
std::string translationName(const std::string& fileName, const std::string& language);

}  // namespace tovra

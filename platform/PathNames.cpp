// PathNames.cpp
#include "platform/PathNames.hpp"

#include <glib.h>

#include "platform/CHandle.hpp"

namespace tovra {

using GString = CHandle<char, g_free>;

std::string displayBaseName(const std::filesystem::path& path) {
    const GString name(g_filename_display_basename(path.c_str()));
    return name.get();
}

std::string displayPath(const std::filesystem::path& path) {
    const GString name(g_filename_display_name(path.c_str()));
    return name.get();
}

bool isValidUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

std::string validUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    const GString valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return valid.get();
}

}  // namespace tovra

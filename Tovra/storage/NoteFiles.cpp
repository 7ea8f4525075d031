// NoteFiles.cpp
#include "storage/NoteFiles.hpp"

#include "TovraCore/Functions.hpp"

namespace tovra {

// Decides by name alone whether a file is a note: the part after the last dot is lowered, so
// "a.b.MD" is looked up as "md", in a set built from the core's list on first use.
const std::set<std::string>& noteExtensions() {
    static const std::set<std::string> extensions = [] {
        const auto list = TovraCore::supportedExtensions();
        return std::set<std::string>(list.begin(), list.end());
    }();
    return extensions;
}

bool isNoteName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return noteExtensions().count(extension) != 0;
}

}  // namespace tovra

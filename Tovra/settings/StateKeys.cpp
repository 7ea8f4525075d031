// StateKeys.cpp - the state keys made per name.
#include "settings/StateKeys.hpp"

namespace tovra::keys {

Key<std::optional<std::string>> aiParam(std::string_view param) {
    return ownedKey<std::optional<std::string>>("aiParam." + std::string(param));
}

Key<StringList> columnFrames(FileView fileView) {
    return ownedKey<StringList>(std::string("NSSplitView Subview Frames TovraColumns.") + fileViewName(fileView));
}

}  // namespace tovra::keys

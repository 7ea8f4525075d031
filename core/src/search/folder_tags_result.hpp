// folder_tags_result.hpp - the tags of the note files of a folder.
#pragma once

#include <string>
#include <vector>

namespace tovra::core {

struct FileTags {
    std::string path;               // below the root, "/"-joined, invalid UTF-8 as U+FFFD
    std::vector<std::string> tags;  // the note's tags in its order

    bool operator==(const FileTags&) const = default;
};

struct FolderTags {
    std::vector<FileTags> files;    // files with at least one tag, by path (byte order)
    bool partial = false;           // more note files than the limit; only the first were read

    bool operator==(const FolderTags&) const = default;
};

}  // namespace tovra::core

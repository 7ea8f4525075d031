// folder_tags.hpp - the tag index of a folder, with a cache of the most recent folders.
#pragma once

#include <cstdint>
#include <string>

#include "search/cancel_token.hpp"
#include "search/folder_tags_result.hpp"

namespace tovra::core {

/// Returns the tags of every note file under `root` (hidden entries only when `hidden`, nothing
/// under a "node_modules" folder, no file above 4 MiB), for the first `limit` files in path
/// order. The files of the 8 most recently indexed folders are remembered by path, modification
/// time and size, so a repeated call reads only what changed; while an inotify watch shows that
/// nothing under the folder changed at all, a repeated call does not even walk it. Throws CoreError Cancelled when
/// `token` is set before the end; the folder is then forgotten.
FolderTags folder_tags(const std::string& root, bool hidden, std::uint32_t limit, const CancelToken& token);

namespace search_detail {
/// How many note files folder_tags has read in this process (for tests and benchmarks).
std::uint64_t folder_tags_file_reads() noexcept;
/// How many folder walks folder_tags has made in this process (for tests and benchmarks).
std::uint64_t folder_tags_walks() noexcept;
}  // namespace search_detail

}  // namespace tovra::core

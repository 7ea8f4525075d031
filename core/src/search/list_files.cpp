/*
 * Gathers supported note files from a walk into separate lists, one per visitor, then merges them
 * into one sorted list without duplicates. Merging needs no lock because it starts after run() has
 * returned.
 */
#include "search/list_files.hpp"

#include <algorithm>
#include <list>
#include <mutex>

#include "common/core_error.hpp"
#include "notes/files.hpp"
#include "search/parallel_sort.hpp"
#include "search/path_text.hpp"
#include "search/walker.hpp"

namespace tovra::core {

std::vector<std::string> list_files(const std::string& root, bool hidden, const CancelToken& token) {
    // Each walk thread appends to its own list, so no lock is taken per file.
    std::mutex mutex;
    // A std::list keeps its elements in place as it grows, so `mine` stays valid after the lock is
    // released; a vector could move them while other threads append.
    std::list<std::vector<std::string>> lists;
    walker(root, hidden).run([&]() -> WalkVisitor {
        std::vector<std::string>* mine;
        {
            std::lock_guard lock(mutex);
            mine = &lists.emplace_back();
        }
        return [&token, mine](const WalkEntry& entry) {
            if (token.is_cancelled()) return WalkState::Quit;
            if (entry.kind != EntryKind::File || entry.rel.empty() || !supported(entry.name))
                return WalkState::Continue;
            mine->push_back(path_text(entry.rel));
            return WalkState::Continue;
        };
    });
    // Visitors that saw the token quit early and left their lists incomplete, so this must come
    // before the merge.
    throw_if_cancelled(token);
    std::vector<std::string> files;
    std::size_t total = 0;
    for (const auto& list : lists) total += list.size();
    files.reserve(total);
    for (auto& list : lists)
        for (std::string& f : list) files.push_back(std::move(f));
    parallel_sort(files.begin(), files.end(), std::less<>(), processor_count());
    // Two raw names can repair to the same text.
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

}  // namespace tovra::core

#include "search/folder_tags.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/core_error.hpp"
#include "notes/files.hpp"
#include "notes/tags.hpp"
#include "search/ignore_chain.hpp"
#include "search/folder_watch.hpp"
#include "search/limits.hpp"
#include "search/parallel_sort.hpp"
#include "search/path_text.hpp"
#include "search/walker.hpp"
#include "text/decode.hpp"

namespace tovra::core {

namespace {

std::atomic<std::uint64_t> g_file_reads{0};
std::atomic<std::uint64_t> g_walks{0};

struct Stamp {
    std::int64_t seconds;
    std::int64_t nanoseconds;
    bool operator==(const Stamp&) const = default;
};

using Tags = std::shared_ptr<const std::vector<std::string>>;

// Path texts of one walk thread, written once and never moved: views into them stay valid
// as long as the arena lives, which spares one allocation per file.
class Arena {
public:
    /// Appends `raw` repaired to text; `same` tells whether the text equals the bytes.
    std::string_view add_text(std::string_view raw, bool& same) {
        std::string& chunk = room(raw.size() * 3);
        const std::size_t at = chunk.size();
        append_path_text(chunk, raw);
        const std::string_view text(chunk.data() + at, chunk.size() - at);
        same = text == raw;
        return text;
    }

    std::string_view add(std::string_view bytes) {
        std::string& chunk = room(bytes.size());
        const std::size_t at = chunk.size();
        chunk.append(bytes);
        return {chunk.data() + at, bytes.size()};
    }

private:
    static constexpr std::size_t kChunkBytes = 256 * 1024;

    std::string& room(std::size_t bytes) {
        if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < bytes) {
            chunks_.emplace_back();
            chunks_.back().reserve(std::max(kChunkBytes, bytes));
        }
        return chunks_.back();
    }

    std::list<std::string> chunks_;
};

// One indexed file; a folder's files are kept sorted by key.
struct Indexed {
    std::string_view key;  // the path below the root as text, in the list's arenas
    std::optional<Stamp> modified;
    std::uint64_t size = 0;
    Tags tags;
};

struct FileList {
    std::list<Arena> arenas;       // own the keys
    std::vector<Indexed> entries;  // sorted by key
    bool hidden = false;           // the call that made the list
    std::uint32_t limit = 0;
    bool partial = false;
    // Quiet while nothing the walk saw has changed; then the list stands as it is.
    std::unique_ptr<FolderWatch> watch;

    FolderTags result() const {
        FolderTags out;
        out.partial = partial;
        out.files.reserve(static_cast<std::size_t>(
            std::count_if(entries.begin(), entries.end(), [](const Indexed& e) { return !e.tags->empty(); })));
        for (const Indexed& e : entries)
            if (!e.tags->empty()) out.files.push_back({std::string(e.key), *e.tags});
        return out;
    }
};

// The folders indexed last, least recently used first.
class TagCache {
public:
    /// Takes the oldest entry for `root` out of the cache; empty when there is none.
    std::shared_ptr<const FileList> take(const std::string& root) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == root) {
                auto files = std::move(it->second);
                entries_.erase(it);
                return files;
            }
        return nullptr;
    }

    void put(const std::string& root, std::shared_ptr<const FileList> files) {
        std::shared_ptr<const FileList> dropped;  // freed outside the lock
        std::lock_guard lock(mutex_);
        entries_.emplace_back(root, std::move(files));
        if (entries_.size() > search_limits::kTagCacheFolders) {
            dropped = std::move(entries_.front().second);
            entries_.pop_front();
        }
    }

private:
    std::mutex mutex_;
    std::list<std::pair<std::string, std::shared_ptr<const FileList>>> entries_;
};

TagCache& cache() {
    static TagCache instance;
    return instance;
}

struct Found {
    std::string_view key;  // the path below the root as text
    std::string_view raw;  // the path below the root as bytes, when they differ from `key`
    std::optional<Stamp> modified;
    std::uint64_t size;
};

struct ThreadFinds {
    Arena arena;
    std::vector<Found> found;
};

// The note files of the walk, each thread collecting on its own; `watch`, when given, is
// told of every folder before it is listed and of everything that could not be read.
void find_notes(const std::string& root, bool hidden, const CancelToken& token, std::list<ThreadFinds>& finds,
                FolderWatch* watch) {
    g_walks.fetch_add(1, std::memory_order_relaxed);
    std::mutex mutex;
    Walker walk = walker(root, hidden).exclude_name("node_modules");
    if (watch) walk.note_inputs(&watch->inputs());
    walk.run([&]() -> WalkVisitor {
        ThreadFinds* mine;
        {
            std::lock_guard lock(mutex);
            mine = &finds.emplace_back();
        }
        return [&token, mine, watch](const WalkEntry& entry) {
            if (token.is_cancelled()) return WalkState::Quit;
            if (watch && entry.kind == EntryKind::Dir) watch->add(entry.path.data(), entry.rel.empty());
            if (watch && entry.kind == EntryKind::Error) watch->fail();
            if (entry.kind != EntryKind::File || entry.rel.empty() || !supported(entry.name))
                return WalkState::Continue;
            struct stat st;
            if (fstatat(entry.dir_fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (watch) watch->fail();
                return WalkState::Continue;
            }
            const auto size = static_cast<std::uint64_t>(st.st_size);
            if (size > search_limits::kMaxTagFileBytes) return WalkState::Continue;
            bool same = true;
            Found f{mine->arena.add_text(entry.rel, same), {}, Stamp{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}, size};
            if (!same) f.raw = mine->arena.add(entry.rel);
            mine->found.push_back(f);
            return WalkState::Continue;
        };
    });
}

std::string join_path(const std::string& root, const Found& f) {
    const std::string_view rel = f.raw.empty() ? f.key : f.raw;
    std::string path = root;
    if (path.empty() || path.back() != '/') path.push_back('/');
    path.append(rel);
    return path;
}

}  // namespace

namespace search_detail {
std::uint64_t folder_tags_file_reads() noexcept { return g_file_reads.load(); }
std::uint64_t folder_tags_walks() noexcept { return g_walks.load(); }
}  // namespace search_detail

FolderTags folder_tags(const std::string& root, bool hidden, std::uint32_t limit, const CancelToken& token) {
    std::shared_ptr<const FileList> old = cache().take(root);
    // Nothing changed since the last call: its list stands, without walking or reading.
    if (old && old->watch && old->hidden == hidden && old->limit == limit && old->watch->unchanged()) {
        FolderTags result = old->result();
        throw_if_cancelled(token);
        cache().put(root, std::move(old));
        return result;
    }

    std::unique_ptr<FolderWatch> watch = FolderWatch::start(root);
    std::list<ThreadFinds> finds;
    find_notes(root, hidden, token, finds, watch.get());
    std::vector<const Found*> files;
    std::size_t total = 0;
    for (const ThreadFinds& t : finds) total += t.found.size();
    files.reserve(total);
    for (const ThreadFinds& t : finds)
        for (const Found& f : t.found) files.push_back(&f);
    parallel_sort(files.begin(), files.end(), [](const Found* a, const Found* b) { return a->key < b->key; },
                  processor_count());
    // Two raw names can repair to the same text; the first stands for both.
    files.erase(std::unique(files.begin(), files.end(), [](const Found* a, const Found* b) { return a->key == b->key; }),
                files.end());
    FolderTags result;
    if (files.size() > limit) {
        files.resize(limit);
        result.partial = true;
    }

    // Unchanged files keep their tags; both lists are sorted, so one pass pairs them up.
    std::vector<Tags> tags(files.size());
    std::vector<std::size_t> to_read;
    if (old) {
        const std::vector<Indexed>& before = old->entries;
        std::size_t j = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Found& f = *files[i];
            while (j < before.size() && before[j].key < f.key) ++j;
            if (j < before.size() && before[j].key == f.key && before[j].modified && f.modified &&
                *before[j].modified == *f.modified && before[j].size == f.size)
                tags[i] = before[j].tags;
            else
                to_read.push_back(i);
        }
    } else {
        to_read.resize(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) to_read[i] = i;
    }

    if (!to_read.empty() && !token.is_cancelled()) {
        std::atomic<std::size_t> next{0};
        std::atomic<bool> abandon{false};  // a worker could not be started
        auto work = [&] {
            std::string bytes;
            for (;;) {
                const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
                if (k >= to_read.size() || token.is_cancelled() || abandon.load()) return;
                const std::size_t i = to_read[k];
                g_file_reads.fetch_add(1, std::memory_order_relaxed);
                // A file that cannot be read is left out now and tried again next time.
                if (!read_whole_file(AT_FDCWD, join_path(root, *files[i]).c_str(), bytes)) {
                    if (watch) watch->fail();
                    continue;
                }
                tags[i] = std::make_shared<const std::vector<std::string>>(
                    note_tags(decode_text(as_bytes(bytes)).text));
            }
        };
        const std::size_t n = std::min<std::size_t>(processor_count(), to_read.size());
        std::vector<std::thread> workers;
        workers.reserve(n);
        try {
            for (std::size_t i = 0; i < n; ++i) workers.emplace_back(work);
        } catch (...) {
            abandon = true;
            for (std::thread& t : workers) t.join();
            throw;
        }
        for (std::thread& t : workers) t.join();
    }

    throw_if_cancelled(token);

    auto fresh = std::make_shared<FileList>();
    fresh->entries.reserve(files.size());
    result.files.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!tags[i]) continue;
        const Found& f = *files[i];
        if (!tags[i]->empty()) result.files.push_back({std::string(f.key), *tags[i]});
        fresh->entries.push_back({f.key, f.modified, f.size, std::move(tags[i])});
    }
    // The new list's keys live in this call's arenas.
    for (ThreadFinds& t : finds) fresh->arenas.push_back(std::move(t.arena));
    fresh->hidden = hidden;
    fresh->limit = limit;
    fresh->partial = result.partial;
    // A change during the walk, or anything unread, leaves the next call to walk again.
    if (watch && watch->unchanged()) fresh->watch = std::move(watch);
    cache().put(root, std::move(fresh));
    return result;
}

}  // namespace tovra::core

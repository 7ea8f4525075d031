// WikiIndex.cpp - the scan of a note search root (openat/fstatat, never through a symbolic link),
// its order and keys, the cache, and resolution through the core's matching.
#include "editor/WikiIndex.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <cstdint>
#include <deque>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "editor/SidebarPort.hpp"
#include "platform/CHandle.hpp"
#include "platform/FolderWalk.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/UniqueFd.hpp"
#include "TovraCore/Functions.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

bool ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII is its own composed form and lowercases without tables: most paths take these turns.
std::string composed(std::string_view text) {
    if (ascii(text)) return std::string(text);
    const std::string valid = validUtf8(text);
    const CHandle<char, g_free> normal(g_utf8_normalize(valid.data(), static_cast<gssize>(valid.size()), G_NORMALIZE_NFC));
    return normal ? std::string(normal.get()) : valid;
}

std::string lowered(std::string_view text) {
    if (ascii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

struct Walk {
    std::size_t budget;
    std::size_t seen = 0;
    WikiIndex::Files files;

    // `dir` is open on `path` (ending in '/'), whose entries are at `level`. `path` is one
    // buffer for the whole walk: each level appends its names and cuts them off again. Returns
    // false once the budget is used up.
    bool folder(UniqueFd dir, std::string& path, int level) {
        FolderStream stream(std::move(dir));
        const std::size_t length = path.size();
        bool going = true;
        while (going) {
            const dirent* entry = stream.next();
            if (!entry) break;
            const char* name = entry->d_name;
            // Hidden entries are passed over uncounted, as if absent.
            if (name[0] == '.') continue;
            if (seen == budget) {
                going = false;
                break;
            }
            ++seen;
            if (level > WikiIndex::kDeepest) continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN) {
                struct ::stat st {};
                if (::fstatat(stream.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            if (type == DT_REG) {
                path.append(name);
                files.push_back(path);
                path.resize(length);
            } else if (type == DT_DIR) {
                if (auto child = openChildFolder(stream.fd(), name)) {
                    path.append(name).push_back('/');
                    going = folder(std::move(child), path, level + 1);
                    path.resize(length);
                }
            }
        }
        return going;
    }
};

// The same walk with its folders listed on several threads: a scan of 50,000 notes spends most
// of its time in the kernel's directory reads, which run side by side. The listings are then
// gone through depth first, so the budget, the levels and the order are the walk's above.
class ParallelWalk {
public:
    ParallelWalk(int root, std::string rootPath, std::size_t budget) : root_(root), budget_(budget) {
        top_.path = std::move(rootPath);
        top_.level = 1;
    }

    // Empty when the kernel cannot open beneath a folder; the caller then walks on one thread.
    std::optional<WikiIndex::Files> run() {
        list(top_, UniqueFd(::fcntl(root_, F_DUPFD_CLOEXEC, 0)));
        if (!top_.listed) return std::nullopt;
        {
            std::lock_guard lock(mutex_);
            listed_ += top_.offsets.size();
            for (auto& child : top_.children) queue_.push_back(child.get());
        }
        if (!queue_.empty()) {
            const auto helpers = std::min<std::size_t>({std::max(2u, std::thread::hardware_concurrency()) - 1, 7, queue_.size()});
            std::vector<std::thread> threads;
            threads.reserve(helpers);
            for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back([this] { work(); });
            work();
            for (auto& thread : threads) thread.join();
        }
        if (unsupported_) return std::nullopt;
        WikiIndex::Files files;
        files.reserve(std::min(budget_, listed_));
        std::size_t seen = 0;
        gather(top_, files, seen);
        return files;
    }

private:
    struct Listing {
        std::string path;  // ends in '/'
        int level = 0;     // of its entries
        bool listed = false;
        std::string names;  // the entries' names, each ended by a NUL
        std::vector<std::uint32_t> offsets;
        std::vector<unsigned char> types;
        std::vector<std::unique_ptr<Listing>> children;  // one per folder entry it enters, in order
    };

    // Takes folders off the queue until none is left or none is wanted.
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ready_.wait(lock, [&] { return !queue_.empty() || busy_ == 0; });
            // The budget is spent: what is left waits for gather(), which lists only what it reaches.
            if (queue_.empty() || listed_ >= budget_ || unsupported_) {
                ready_.notify_all();
                return;
            }
            Listing* next = queue_.front();
            queue_.pop_front();
            ++busy_;
            lock.unlock();
            list(*next, open(*next));
            lock.lock();
            --busy_;
            listed_ += next->offsets.size();
            for (auto& child : next->children) queue_.push_back(child.get());
            ready_.notify_all();
        }
    }

    // Opens a folder below the root, refusing a symbolic link at any step.
    UniqueFd open(const Listing& listing) {
        open_how how{};
        how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const std::string relative = listing.path.substr(top_.path.size(), listing.path.size() - top_.path.size() - 1);
        for (;;) {
            const long fd = ::syscall(SYS_openat2, root_, relative.c_str(), &how, sizeof how);
            if (fd >= 0) return UniqueFd(static_cast<int>(fd));
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == ENOSYS || errno == EPERM || errno == E2BIG) unsupported_ = true;
            return {};
        }
    }

    void list(Listing& listing, UniqueFd dir) {
        if (!dir) return;
        FolderStream stream(std::move(dir));
        if (!stream) return;
        listing.listed = true;
        while (const dirent* entry = stream.next()) {
            const char* name = entry->d_name;
            if (name[0] == '.') continue;
            unsigned char type = entry->d_type;
            if (type == DT_UNKNOWN && listing.level <= WikiIndex::kDeepest) {
                struct ::stat st {};
                type = ::fstatat(stream.fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 ? DT_UNKNOWN
                       : S_ISREG(st.st_mode)                                          ? DT_REG
                       : S_ISDIR(st.st_mode)                                          ? DT_DIR
                                                                                      : DT_LNK;
            }
            listing.offsets.push_back(static_cast<std::uint32_t>(listing.names.size()));
            listing.types.push_back(type);
            listing.names.append(name).push_back('\0');
            if (type == DT_DIR && listing.level <= WikiIndex::kDeepest) {
                auto child = std::make_unique<Listing>();
                child->path.reserve(listing.path.size() + std::strlen(name) + 1);
                child->path.append(listing.path).append(name).push_back('/');
                child->level = listing.level + 1;
                listing.children.push_back(std::move(child));
            }
        }
    }

    bool gather(Listing& listing, WikiIndex::Files& files, std::size_t& seen) {
        // Left unlisted by the threads once the budget was spent; needed after all.
        if (!listing.listed && &listing != &top_) list(listing, open(listing));
        std::size_t child = 0;
        for (std::size_t i = 0; i < listing.offsets.size(); ++i) {
            if (seen == budget_) return false;
            ++seen;
            if (listing.level > WikiIndex::kDeepest) continue;
            if (listing.types[i] == DT_REG) {
                std::string path;
                const char* name = listing.names.data() + listing.offsets[i];
                path.reserve(listing.path.size() + std::strlen(name));
                path.append(listing.path).append(name);
                files.push_back(std::move(path));
            } else if (listing.types[i] == DT_DIR) {
                if (!gather(*listing.children[child++], files, seen)) return false;
            }
        }
        return true;
    }

    const int root_;
    const std::size_t budget_;
    Listing top_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Listing*> queue_;
    std::size_t listed_ = 0;
    int busy_ = 0;
    std::atomic<bool> unsupported_ = false;
};

}  // namespace

WikiIndex::WikiIndex(const Clock& clock, const MainQueue& mainQueue, SerialQueue* scans, Window window, Walker walker)
    : clock_(clock), mainQueue_(mainQueue), scans_(scans), window_(std::move(window)), walker_(std::move(walker)) {
    if (!walker_) walker_ = [](const fs::path& root) { return walk(root); };
}

WikiIndex::~WikiIndex() = default;

std::optional<fs::path> WikiIndex::noteSearchRoot(const SidebarPort* sidebar, const std::optional<fs::path>& documentFile) {
    if (sidebar) {
        if (const auto& root = sidebar->root()) return root;
        // A chosen folder that is unavailable now: not the document's folder either.
        if (sidebar->selectedFolder()) return std::nullopt;
    }
    if (documentFile) return documentFile->parent_path();
    return std::nullopt;
}

fs::path WikiIndex::documentFolderOr(const fs::path& root) const {
    const auto file = window_.documentFile();
    return file ? file->parent_path() : root;
}

void WikiIndex::files(Completion done) {
    const auto root = window_.root();
    if (!root) return done({});
    auto& state = *state_;
    if (state.cache && state.cache->root == *root && clock_.now() - state.cache->at < kFresh) {
        const auto listed = state.cache->files;
        return done(*listed);
    }
    state.waiting.push_back(std::move(done));
    // A scan is running: this request waits for it, whatever root it has.
    if (state.waiting.size() > 1) return;
    scan(*root, documentFolderOr(*root));
}

void WikiIndex::scan(const fs::path& root, const fs::path& folder) {
    auto work = [weak = std::weak_ptr(state_), self = this, queue = &mainQueue_, walker = walker_, root, folder] {
        Files files;
        std::vector<std::string> keys;
        runGuarded(
            [&] {
                files = walker(root);
                keys = orderWithKeys(files, folder);
            },
            "wiki index scan");
        // `self` is used only while its state, which it owns, is alive.
        queue->post([weak, self, root, files = std::move(files), keys = std::move(keys)]() mutable {
            if (weak.lock()) self->finish(root, std::move(files), std::move(keys));
        });
    };
    if (scans_)
        scans_->async(std::move(work));
    else
        work();
}

void WikiIndex::finish(const fs::path& root, Files files, std::vector<std::string> keys) {
    auto waiting = std::exchange(state_->waiting, {});
    const auto now = window_.root();
    if (now && *now == root) {
        state_->cache = Cache{root, clock_.now(), std::make_shared<const Files>(std::move(files)), std::move(keys)};
        const auto listed = state_->cache->files;
        const std::weak_ptr<State> alive = state_;
        for (auto& done : waiting) {
            if (!alive.lock()) return;
            done(*listed);
        }
        return;
    }
    // The root changed while it ran: the result is stale, the requests start over.
    const std::weak_ptr<State> alive = state_;
    for (auto& done : waiting) {
        if (!alive.lock()) return;
        this->files(std::move(done));
    }
}

std::optional<fs::path> WikiIndex::file(std::string_view name, const Files& files) const {
    std::vector<std::string> computed;
    const std::vector<std::string>* keys = nullptr;
    if (const auto& cache = state_->cache; cache && (cache->files.get() == &files || *cache->files == files)) {
        keys = &cache->keys;
    } else {
        computed.reserve(files.size());
        for (const auto& file : files) computed.push_back(key(file));
        keys = &computed;
    }
    const auto document = window_.documentFile();
    const std::string documentKey = document ? key(document->native()) : std::string();
    if (const auto index = TovraCore::wikiFileIndex(key(name), documentKey, *keys); index && *index < files.size())
        return files[*index];
    if (!document) return std::nullopt;
    const auto relative = TovraCore::wikiRelativePath(name, document->native());
    if (!relative) return std::nullopt;
    for (const auto& candidate : {fs::path(*relative), fs::path(*relative + ".md")}) {
        struct ::stat st {};
        if (::lstat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> WikiIndex::names(const Files& files) {
    std::vector<std::string> names;
    std::unordered_set<std::string> taken;
    for (const auto& file : files) {
        std::string name = displayBaseName(file);
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0 && g_ascii_strcasecmp(name.c_str() + dot + 1, "md") == 0)
            name.erase(dot);
        if (taken.insert(lowered(name)).second) names.push_back(std::move(name));
    }
    return names;
}

WikiIndex::Files WikiIndex::walk(const fs::path& root, std::size_t budget) {
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return {};
    std::string path = root.native();
    if (path.empty() || path.back() != '/') path.push_back('/');
    {
        ParallelWalk parallel(dir.get(), path, budget);
        if (auto files = parallel.run()) return std::move(*files);
    }
    Walk walk{budget, 0, {}};
    walk.folder(std::move(dir), path, 1);
    return std::move(walk.files);
}

void WikiIndex::order(Files& files, const fs::path& folder) { (void)orderWithKeys(files, folder); }

std::vector<std::string> WikiIndex::orderWithKeys(Files& files, const fs::path& folder) {
    struct Entry {
        bool away;  // not directly in `folder`
        std::uint32_t components;
        std::string_view path;  // composed: the file itself when it is ASCII, else in `composedPaths`
        std::uint32_t index;
    };
    // "/notes/" and "/notes" are one folder.
    std::string home = folder.native();
    while (!home.empty() && home.back() == '/') home.pop_back();
    const auto inHome = [&](const std::string& path) {
        return path.size() > home.size() + 1 && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/' &&
               path.find('/', home.size() + 1) == std::string::npos;
    };
    // Few paths are not ASCII; a deque keeps the views into them valid as it grows.
    std::deque<std::string> composedPaths;
    std::vector<Entry> entries;
    entries.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& native = files[i];
        std::string_view path = native;
        if (!ascii(native)) path = composedPaths.emplace_back(composed(native));
        entries.push_back({!inHome(native), static_cast<std::uint32_t>(std::count(native.begin(), native.end(), '/')),
                           path, static_cast<std::uint32_t>(i)});
    }
    // Composed UTF-8 compared byte by byte orders by scalar value.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.away, a.components, a.path) < std::tie(b.away, b.components, b.path);
    });
    std::vector<std::string> keys;
    keys.reserve(files.size());
    for (const auto& entry : entries) keys.push_back(lowered(entry.path));
    Files sorted;
    sorted.reserve(files.size());
    for (const auto& entry : entries) sorted.push_back(std::move(files[entry.index]));
    files = std::move(sorted);
    return keys;
}

std::string WikiIndex::key(std::string_view text) { return lowered(composed(text)); }

}  // namespace tovra

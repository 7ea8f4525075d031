// WikiIndex.cpp - the scan of a note search root (openat/fstatat, never through a symbolic link),
// its order and keys, the cache, and resolution through the core's matching.
#include "editor/WikiIndex.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "editor/SidebarPort.hpp"
#include "platform/CHandle.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/SerialQueue.hpp"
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
        for (char& c : out) c = g_ascii_tolower(c);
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

    // `dir` is open on `path`, whose entries are at `level`. Returns false once the budget is
    // used up.
    bool folder(int dir, const fs::path& path, int level) {
        DIR* stream = ::fdopendir(dir);
        if (!stream) {
            ::close(dir);
            return true;
        }
        bool going = true;
        while (going) {
            const dirent* entry = ::readdir(stream);
            if (!entry) break;
            const char* name = entry->d_name;
            // Hidden entries, "." and ".." among them, are passed over uncounted, as if absent.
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
                if (::fstatat(::dirfd(stream), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            if (type == DT_REG) {
                files.push_back(path / name);
            } else if (type == DT_DIR) {
                // O_NOFOLLOW: a folder swapped for a link since it was listed is not entered.
                const int child = ::openat(::dirfd(stream), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0) going = folder(child, path / name, level + 1);
            }
        }
        ::closedir(stream);
        return going;
    }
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
    if (state.cache && state.cache->root == *root && clock_.now() - state.cache->at < kFresh)
        return done(state.cache->files);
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
        state_->cache = Cache{root, clock_.now(), std::move(files), std::move(keys)};
        // Copied: a completion may ask again, and a later scan replace the cache.
        const auto listed = state_->cache->files;
        const std::weak_ptr<State> alive = state_;
        for (auto& done : waiting) {
            if (!alive.lock()) return;
            done(listed);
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
    if (const auto& cache = state_->cache; cache && cache->files == files) {
        keys = &cache->keys;
    } else {
        computed.reserve(files.size());
        for (const auto& file : files) computed.push_back(key(file.native()));
        keys = &computed;
    }
    const auto document = window_.documentFile();
    const std::string documentKey = document ? key(document->native()) : std::string();
    if (const auto index = TovraCore::wikiFileIndex(key(name), documentKey, *keys); index && *index < files.size())
        return files[*index];
    if (!document) return std::nullopt;
    const auto relative = TovraCore::wikiRelativePath(name, document->native());
    if (!relative) return std::nullopt;
    for (const fs::path candidate : {fs::path(*relative), fs::path(*relative + ".md")}) {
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
    Walk walk{budget};
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) walk.folder(dir, root, 1);
    return std::move(walk.files);
}

void WikiIndex::order(Files& files, const fs::path& folder) { (void)orderWithKeys(files, folder); }

std::vector<std::string> WikiIndex::orderWithKeys(Files& files, const fs::path& folder) {
    struct Entry {
        bool away;  // not directly in `folder`
        std::size_t components;
        std::string path;
        std::size_t index;
    };
    // "/notes/" and "/notes" are one folder.
    std::string home = folder.native();
    while (!home.empty() && home.back() == '/') home.pop_back();
    const auto inHome = [&](const std::string& path) {
        return path.size() > home.size() + 1 && path.compare(0, home.size(), home) == 0 && path[home.size()] == '/' &&
               path.find('/', home.size() + 1) == std::string::npos;
    };
    std::vector<Entry> entries;
    entries.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& native = files[i].native();
        entries.push_back({!inHome(native), static_cast<std::size_t>(std::count(native.begin(), native.end(), '/')),
                           composed(native), i});
    }
    // Composed UTF-8 compared byte by byte orders by scalar value.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.away, a.components, a.path) < std::tie(b.away, b.components, b.path);
    });
    Files sorted;
    sorted.reserve(files.size());
    std::vector<std::string> keys;
    keys.reserve(files.size());
    for (const auto& entry : entries) {
        sorted.push_back(std::move(files[entry.index]));
        keys.push_back(lowered(entry.path));
    }
    files = std::move(sorted);
    return keys;
}

std::string WikiIndex::key(std::string_view text) { return lowered(composed(text)); }

}  // namespace tovra

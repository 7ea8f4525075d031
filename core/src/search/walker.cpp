#include "search/walker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "search/ignore_chain.hpp"
#include "search/limits.hpp"

namespace tovra::core {

unsigned processor_count() noexcept {
    // A process confined to some processors (taskset, a container's cpuset) gets no more from
    // extra threads than time slices taken from its own.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : search_limits::kFallbackThreads;
}

namespace {

// Room for getdents64 records, aligned as the kernel writes them.
struct alignas(8) Dirent64Block {
    char bytes[1024];
};
constexpr std::size_t kDentsBlocks = 32;

// Folders found that are handed out at once when some thread waits for work.
constexpr std::size_t kEarlyFolders = 16;

struct Listed {
    std::size_t name_offset;
    std::size_t name_size;
    EntryKind kind;
};

// One folder's listing, shared by the threads that visit its files; the folder stays open
// until the last of them is done, as every entry's dir_fd refers to it.
struct Listing {
    Listing() = default;
    ~Listing() {
        if (fd >= 0) close(fd);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    int fd = -1;
    std::string path;       // the folder as walked
    std::size_t rel_start;  // where paths below the root begin
    std::shared_ptr<const IgnoreDir> rules;
    std::string names;      // the files' names, NUL-separated
    std::vector<Listed> files;
};

struct Job {
    std::string path;      // the folder as walked
    std::size_t rel_start;  // where its path below the root begins in `path`
    std::shared_ptr<const IgnoreDir> ignore;
    bool root = false;      // only the root may be reached through a symbolic link
    // When set, the job is not a folder to list but files [begin, end) of this listing.
    std::shared_ptr<const Listing> listing;
    std::size_t begin = 0, end = 0;
};

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISDIR(mode)) return EntryKind::Dir;
    if (S_ISLNK(mode)) return EntryKind::Symlink;
    return EntryKind::Other;
}

EntryKind kind_of_dirent(unsigned char type, int dir_fd, const char* name) {
    switch (type) {
    case DT_REG: return EntryKind::File;
    case DT_DIR: return EntryKind::Dir;
    case DT_LNK: return EntryKind::Symlink;
    case DT_UNKNOWN: {
        struct stat st;
        if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
        return kind_of_mode(st.st_mode);
    }
    default: return EntryKind::Other;
    }
}

// The shared state of one run.
class Run {
public:
    Run(bool hidden, bool share_files, const std::vector<std::string>& excluded, IgnoreFile global,
        FileStamps* inputs)
        : hidden_(hidden), share_files_(share_files), excluded_(excluded), global_(std::move(global)),
          inputs_(inputs) {}

    void push_root(Job job) { stack_.push_back(std::move(job)); }

    // `visit` is the calling thread's visitor, made before the walk; other threads make theirs.
    void work(const std::function<WalkVisitor()>& make_visitor, WalkVisitor visit = {}) {
        try {
            if (!visit) visit = make_visitor();
            Worker worker(*this, visit);
            Job job;
            while (next(job)) {
                worker.work(job);
                job = {};  // lets a shared listing go before waiting for more
                finish_job();
            }
        } catch (...) {
            // The thrower's job stays counted as active; quitting wakes and ends everyone.
            {
                std::lock_guard lock(mutex_);
                if (!error_) error_ = std::current_exception();
            }
            quit();
        }
    }

    // Visits the root itself; returns the job to walk when it is a folder.
    bool visit_root(const std::string& root, const WalkVisitor& visit, Job& job) {
        struct stat st;
        WalkEntry entry;
        entry.path = root;
        std::string_view name = root;
        while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos && name.size() > 1)
            name.remove_prefix(slash + 1);
        entry.name = name;
        if (stat(root.c_str(), &st) != 0) {
            entry.kind = EntryKind::Error;
            entry.error = errno;
            visit(entry);
            return false;
        }
        entry.kind = kind_of_mode(st.st_mode);
        if (visit(entry) != WalkState::Continue || entry.kind != EntryKind::Dir) return false;
        job.path = root;
        job.rel_start = root.size() + (!root.empty() && root.back() == '/' ? 0 : 1);
        job.root = true;
        return true;
    }

    void rethrow() const {
        if (error_) std::rethrow_exception(error_);
    }

private:
    struct Worker {
        Worker(Run& r, const WalkVisitor& v) : run(r), visit(v) {}

        Run& run;
        const WalkVisitor& visit;
        std::string path;            // the entry's path, rebuilt per entry
        std::vector<Job> found;      // subfolders to hand out
        std::vector<Job> shares;     // parts of a folder's files to hand out
        std::unique_ptr<Dirent64Block[]> dents;  // getdents64 reads into this

        void work(const Job& job) {
            if (job.listing) files(job.listing, job.begin, job.end);
            else folder(job);
        }

        void folder(const Job& job) {
            const int fd = open(job.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (job.root ? 0 : O_NOFOLLOW));
            if (fd < 0) {
                error_entry(job, errno);
                return;
            }
            auto listing = std::make_shared<Listing>();
            listing->fd = fd;
            listing->path = job.path;
            listing->rel_start = job.rel_start;
            std::string dir_names;
            std::vector<Listed> dirs;
            bool has_dot_ignore = false, has_gitignore = false, has_git = false;
            // getdents64 on the open descriptor: fdopendir would add a stat and two fcntl calls
            // per folder, a fifth of the system calls of a search.
            if (!dents) dents = std::make_unique_for_overwrite<Dirent64Block[]>(kDentsBlocks);
            ssize_t got;
            while ((got = getdents64(fd, dents.get(), kDentsBlocks * sizeof(Dirent64Block))) > 0) {
                const char* bytes = reinterpret_cast<const char*>(dents.get());
                for (ssize_t at = 0; at < got;) {
                    const auto* d = reinterpret_cast<const struct dirent64*>(bytes + at);
                    at += d->d_reclen;
                    const char* n = d->d_name;
                    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
                    const std::string_view name(n);
                    if (name == ".ignore") has_dot_ignore = true;
                    else if (name == ".gitignore") has_gitignore = true;
                    else if (name == ".git") has_git = true;
                    const EntryKind kind = kind_of_dirent(d->d_type, fd, n);
                    std::string& names = kind == EntryKind::Dir ? dir_names : listing->names;
                    (kind == EntryKind::Dir ? dirs : listing->files).push_back({names.size(), name.size(), kind});
                    names.append(name);
                    names.push_back('\0');
                }
            }
            const std::size_t rel_len = job.path.size() > job.rel_start ? job.path.size() - job.rel_start : 0;
            listing->rules = IgnoreDir::inside(job.ignore, job.path, rel_len, fd, has_dot_ignore, has_gitignore,
                                               has_git, run.inputs_);

            // Folders first, so that other threads can start on them while this one goes on; in
            // a folder of many folders, some go out before the last one is visited.
            found.clear();
            for (const Listed& l : dirs) {
                if (run.quitting()) return;
                const std::string_view name(dir_names.data() + l.name_offset, l.name_size);
                if (!enter(*listing, name, l.kind)) continue;
                if (visit_entry(*listing, name, l.kind) == WalkState::Continue)
                    found.push_back({path, job.rel_start, listing->rules, false, {}, 0, 0});
                if (found.size() >= kEarlyFolders && run.starving()) run.push(found);
            }
            if (!found.empty()) run.push(found);
            const std::size_t count = listing->files.size();
            files(std::move(listing), 0, count);
        }

        // Visits files [begin, end) of a listing. When its files take a while and other threads
        // wait for work, the rest is dealt out in equal shares, one kept and one for each of
        // them: a folder of a few large files would otherwise be searched by one thread while
        // the others sit idle. Folders whose files are passed over quickly are never split, as
        // a hand-over costs more.
        void files(std::shared_ptr<const Listing> owner, std::size_t begin, std::size_t end) {
            const Listing& l = *owner;
            const auto started = std::chrono::steady_clock::now();
            for (std::size_t i = begin; i < end && !run.quitting(); ++i) {
                if (run.share_files_ && end - i >= 2 && i > begin) {
                    const unsigned waiting = run.waiting();
                    if (waiting > 0 && std::chrono::steady_clock::now() - started >= search_limits::kWalkShareAfter)
                        end = deal(owner, i, end, std::min<std::size_t>(waiting + 1, end - i));
                }
                const Listed& f = l.files[i];
                const std::string_view name(l.names.data() + f.name_offset, f.name_size);
                if (enter(l, name, f.kind)) visit_entry(l, name, f.kind);
            }
        }

        // Hands files [from, end) out in `parts` shares and returns the end of the one kept.
        std::size_t deal(const std::shared_ptr<const Listing>& owner, std::size_t from, std::size_t end,
                         std::size_t parts) {
            const std::size_t each = (end - from) / parts, longer = (end - from) % parts;
            const std::size_t kept_end = from + each + (longer > 0 ? 1 : 0);
            shares.clear();
            for (std::size_t p = 1, at = kept_end; p < parts; ++p) {
                const std::size_t len = each + (p < longer ? 1 : 0);
                Job share;
                share.listing = owner;
                share.begin = at;
                share.end = at + len;
                shares.push_back(std::move(share));
                at += len;
            }
            run.push(shares);
            return kept_end;
        }

        WalkState visit_entry(const Listing& l, std::string_view name, EntryKind kind) {
            WalkEntry entry;
            entry.path = path;
            entry.rel = std::string_view(path).substr(l.rel_start);
            entry.name = std::string_view(path).substr(path.size() - name.size());
            entry.kind = kind;
            entry.dir_fd = l.fd;
            const WalkState state = visit(entry);
            if (state == WalkState::Quit) run.quit();
            return state;
        }

        // Builds the entry's path and applies the hidden, name and ignore rules.
        bool enter(const Listing& l, std::string_view name, EntryKind kind) {
            for (const std::string& x : run.excluded_)
                if (name == x) return false;
            path.assign(l.path);
            if (!path.empty() && path.back() != '/') path.push_back('/');
            path.append(name);
            IgnoreMatch m = IgnoreMatch::None;
            if (l.rules) {
                m = l.rules->decide(std::string_view(path).substr(l.rel_start), kind == EntryKind::Dir,
                                    run.global_);
                if (m == IgnoreMatch::Ignore) return false;
            }
            // A name whitelisted by an ignore file is shown even when hidden.
            return !(m == IgnoreMatch::None && !run.hidden_ && name.front() == '.');
        }

        void error_entry(const Job& job, int e) {
            WalkEntry entry;
            entry.path = job.path;
            entry.rel = std::string_view(job.path).substr(std::min(job.rel_start, job.path.size()));
            const auto slash = job.path.find_last_of('/');
            entry.name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
            entry.kind = EntryKind::Error;
            entry.error = e;
            if (visit(entry) == WalkState::Quit) run.quit();
        }
    };

    bool quitting() const noexcept { return quit_.load(std::memory_order_relaxed); }

    void quit() {
        quit_.store(true, std::memory_order_relaxed);
        std::lock_guard lock(mutex_);
        cv_.notify_all();
    }

    /// How many threads wait for work while none is queued.
    unsigned waiting() const noexcept { return waiting_.load(std::memory_order_relaxed); }
    bool starving() const noexcept { return waiting() > 0; }

    bool next(Job& job) {
        std::unique_lock lock(mutex_);
        if (stack_.empty() && active_ != 0) {
            waiting_.fetch_add(1, std::memory_order_relaxed);
            cv_.wait(lock, [&] { return quitting() || !stack_.empty() || active_ == 0; });
            waiting_.fetch_sub(1, std::memory_order_relaxed);
        }
        if (quitting() || stack_.empty()) return false;
        job = std::move(stack_.back());
        stack_.pop_back();
        ++active_;
        return true;
    }

    void push(std::vector<Job>& jobs) {
        {
            std::lock_guard lock(mutex_);
            for (Job& j : jobs) stack_.push_back(std::move(j));
        }
        if (jobs.size() == 1) cv_.notify_one();
        else cv_.notify_all();
        jobs.clear();
    }

    void finish_job() {
        std::lock_guard lock(mutex_);
        if (--active_ == 0 && stack_.empty()) cv_.notify_all();
    }

    const bool hidden_;
    const bool share_files_;
    const std::vector<std::string>& excluded_;
    const IgnoreFile global_;
    FileStamps* const inputs_;
    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Job> stack_;
    std::size_t active_ = 0;
    std::atomic<unsigned> waiting_{0};
    std::exception_ptr error_;
};

}  // namespace

Walker::Walker(std::string root, bool hidden) : root_(std::move(root)), hidden_(hidden) {}

void Walker::run(const std::function<WalkVisitor()>& make_visitor) const {
    IgnoreFile global;
    if (const std::string path = global_excludes_path(inputs_); !path.empty()) {
        std::string text;
        if (read_whole_file(AT_FDCWD, path.c_str(), text)) global = IgnoreFile::parse(text);
    }
    Run run(hidden_, share_files_, excluded_, std::move(global), inputs_);

    // The root is visited on the calling thread, which then walks with the others rather than
    // only waiting for them.
    WalkVisitor visit = make_visitor();
    {
        Job job;
        if (!run.visit_root(root_, visit, job)) return;
        job.ignore = IgnoreDir::above(root_, inputs_);
        run.push_root(std::move(job));
    }

    const unsigned n = threads_ ? threads_ : processor_count();
    std::vector<std::thread> pool;
    pool.reserve(n - 1);
    for (unsigned i = 1; i < n; ++i) pool.emplace_back([&] { run.work(make_visitor); });
    run.work(make_visitor, std::move(visit));
    for (std::thread& t : pool) t.join();
    run.rethrow();
}

}  // namespace tovra::core

#include "search/walker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "search/ignore_chain.hpp"
#include "search/limits.hpp"

namespace tovra::core {

unsigned processor_count() noexcept {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : search_limits::kFallbackThreads;
}

namespace {

struct Job {
    std::string path;      // the folder as walked
    std::size_t rel_start;  // where its path below the root begins in `path`
    std::shared_ptr<const IgnoreDir> ignore;
    bool root = false;      // only the root may be reached through a symbolic link
};

struct Listed {
    std::size_t name_offset;
    std::size_t name_size;
    EntryKind kind;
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
    Run(bool hidden, const std::vector<std::string>& excluded, IgnoreFile global, FileStamps* inputs)
        : hidden_(hidden), excluded_(excluded), global_(std::move(global)), inputs_(inputs) {}

    void push_root(Job job) { stack_.push_back(std::move(job)); }

    void work(const std::function<WalkVisitor()>& make_visitor) {
        try {
            WalkVisitor visit = make_visitor();
            Worker worker(*this, visit);
            Job job;
            while (next(job)) {
                worker.folder(job);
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
        std::string names;           // the folder's names, NUL-separated
        std::vector<Listed> listed;
        std::string path;            // the entry's path, rebuilt per entry
        std::vector<Job> found;      // subfolders to hand out

        void folder(const Job& job) {
            const int fd = open(job.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (job.root ? 0 : O_NOFOLLOW));
            if (fd < 0) {
                error_entry(job, errno);
                return;
            }
            DIR* dir = fdopendir(fd);
            if (!dir) {
                const int e = errno;
                close(fd);
                error_entry(job, e);
                return;
            }
            names.clear();
            listed.clear();
            bool has_dot_ignore = false, has_gitignore = false, has_git = false;
            while (const dirent* d = readdir(dir)) {
                const char* n = d->d_name;
                if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
                const std::string_view name(n);
                if (name == ".ignore") has_dot_ignore = true;
                else if (name == ".gitignore") has_gitignore = true;
                else if (name == ".git") has_git = true;
                listed.push_back({names.size(), name.size(), kind_of_dirent(d->d_type, fd, n)});
                names.append(name);
                names.push_back('\0');
            }
            const std::size_t rel_len = job.path.size() > job.rel_start ? job.path.size() - job.rel_start : 0;
            const std::shared_ptr<const IgnoreDir> rules =
                IgnoreDir::inside(job.ignore, job.path, rel_len, fd, has_dot_ignore, has_gitignore, has_git,
                                  run.inputs_);

            // Folders first, so that other threads can start on them while this one goes on.
            found.clear();
            for (int pass = 0; pass < 2 && !run.quitting(); ++pass) {
                for (const Listed& l : listed) {
                    if ((l.kind == EntryKind::Dir) != (pass == 0)) continue;
                    if (run.quitting()) break;
                    const std::string_view name(names.data() + l.name_offset, l.name_size);
                    if (!keep(job, rules.get(), name, l.kind)) continue;
                    WalkEntry entry;
                    entry.path = path;
                    entry.rel = std::string_view(path).substr(job.rel_start);
                    entry.name = std::string_view(path).substr(path.size() - name.size());
                    entry.kind = l.kind;
                    entry.dir_fd = fd;
                    const WalkState state = visit(entry);
                    if (state == WalkState::Quit) {
                        run.quit();
                        break;
                    }
                    if (state == WalkState::Continue && l.kind == EntryKind::Dir)
                        found.push_back({path, job.rel_start, rules});
                }
                if (pass == 0 && !found.empty()) run.push(found);
            }
            closedir(dir);
        }

        // Builds the entry's path and applies the hidden, name and ignore rules.
        bool keep(const Job& job, const IgnoreDir* rules, std::string_view name, EntryKind kind) {
            for (const std::string& x : run.excluded_)
                if (name == x) return false;
            path.assign(job.path);
            if (!path.empty() && path.back() != '/') path.push_back('/');
            path.append(name);
            IgnoreMatch m = IgnoreMatch::None;
            if (rules) {
                m = rules->decide(std::string_view(path).substr(job.rel_start), kind == EntryKind::Dir,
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

    bool next(Job& job) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return quitting() || !stack_.empty() || active_ == 0; });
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
    const std::vector<std::string>& excluded_;
    const IgnoreFile global_;
    FileStamps* const inputs_;
    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Job> stack_;
    std::size_t active_ = 0;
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
    Run run(hidden_, excluded_, std::move(global), inputs_);

    // The root is visited on the calling thread with a visitor of its own.
    {
        const WalkVisitor visit = make_visitor();
        Job job;
        if (!run.visit_root(root_, visit, job)) return;
        job.ignore = IgnoreDir::above(root_, inputs_);
        run.push_root(std::move(job));
    }

    const unsigned n = threads_ ? threads_ : processor_count();
    std::vector<std::thread> pool;
    pool.reserve(n);
    for (unsigned i = 0; i < n; ++i) pool.emplace_back([&] { run.work(make_visitor); });
    for (std::thread& t : pool) t.join();
    run.rethrow();
}

}  // namespace tovra::core

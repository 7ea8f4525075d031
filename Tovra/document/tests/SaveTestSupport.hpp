// SaveTestSupport.hpp - for the saving, journal and version-store tests: XDG folders of their
// own, a harness with a real journal and version store, byte helpers, waiting on the main
// context, running as an unprivileged user, and the helper program the tests kill.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "document/JournalRecovery.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/UniqueFd.hpp"
#include "storage/JournalStore.hpp"
#include "storage/VersionStore.hpp"
#include "testing/ChildProcess.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TestEnv.hpp"

extern char** environ;

namespace tovra::test {

inline std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline mode_t modeOf(const std::filesystem::path& item) {
    struct ::stat st {};
    ::lstat(item.c_str(), &st);
    return st.st_mode & 07777;
}

/// `utf8` converted with the C library's iconv, an encoder independent of the core.
inline std::string iconvTo(const std::string& utf8, const char* to) {
    gsize written = 0;
    gchar* bytes = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), to, "UTF-8", nullptr, &written, nullptr);
    std::string result = bytes ? std::string(bytes, written) : std::string();
    g_free(bytes);
    return result;
}

/// A `doc.changes` payload that replaces the whole text of `doc` with `text`.
inline PageDelta replaceAll(MarkdownDocument& doc, const std::string& text) {
    const auto revision = doc.mirror()->revision();
    return {revision, revision + 1, {{0, doc.mirror()->lenUtf16(), text}}, std::nullopt, std::nullopt};
}

/// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME into a private folder for
/// the whole test program, before anything reads them (GLib keeps the first values it reads).
class XdgEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        root_ = std::make_unique<TempDir>();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const auto dir = root_->path() / name;
            std::filesystem::create_directories(dir);
            ::setenv(name, dir.c_str(), 1);
        }
        // The Trash of the home folder is used only for files on its file system.
        ::setenv("HOME", root_->path().c_str(), 1);
    }
    void TearDown() override { root_.reset(); }
    static std::filesystem::path dataHome() { return std::getenv("XDG_DATA_HOME"); }

private:
    std::unique_ptr<TempDir> root_;
};

/// Documents with a real journal store and version store in temporary folders, and the
/// neighbours' hooks noted.
class SaveHarness {
public:
    SaveHarness()
        : store(std::make_unique<JournalStore>(h.journalDir.path() / "Journal")),
          versions(h.journalDir.path() / "Versions") {}

    DocumentServices services() {
        auto services = h.services();
        services.journal = store.get();
        services.versions = &versions;
        services.fileQueue = fileQueue;
        services.hooks.presentError = [this](MarkdownDocument&, const SaveFailure& failure) {
            presented.push_back(failure.message());
        };
        services.hooks.checkExternal = [this](MarkdownDocument&, const std::string& trigger) {
            externalChecks.push_back(trigger);
        };
        services.hooks.relocateAssets = [this](MarkdownDocument&, const std::filesystem::path& from,
                                               const std::filesystem::path& to) { relocated.emplace_back(from, to); };
        services.hooks.adoptAssets = [this](MarkdownDocument&) { ++adopted; };
        services.hooks.isOpen = [this](const std::filesystem::path& file) { return openFiles.contains(file); };
        return services;
    }
    std::shared_ptr<MarkdownDocument> open(const std::filesystem::path& file) {
        return MarkdownDocument::open(file, services());
    }
    std::shared_ptr<MarkdownDocument> untitled() { return MarkdownDocument::create(services()); }

    /// Runs the main context until `done` holds; fails the test after a generous deadline.
    template <class Predicate> void waitUntil(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (!g_main_context_iteration(h.queue.context(), FALSE))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "condition not reached";
                return;
            }
        }
    }
    /// Starts `start` with a completion and waits for it; the failure, if any.
    std::optional<SaveFailure> run(const std::function<void(MarkdownDocument::SaveCompletion)>& start) {
        bool finished = false;
        std::optional<SaveFailure> outcome;
        start([&](std::optional<SaveFailure> failure) {
            outcome = std::move(failure);
            finished = true;
        });
        waitUntil([&] { return finished; });
        return outcome;
    }
    std::optional<SaveFailure> save(MarkdownDocument& doc) {
        return run([&](auto done) { doc.save(std::move(done)); });
    }
    std::optional<SaveFailure> saveTo(MarkdownDocument& doc, const std::filesystem::path& path,
                                      MarkdownDocument::SaveOperation operation) {
        return run([&](auto done) { doc.saveToPath(path, operation, std::move(done)); });
    }
    /// The journal files in the folder.
    std::vector<std::filesystem::path> journalFiles() {
        store->drainSync();
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(store->dir(), error))
            if (item.path().extension() == ".json") found.push_back(item.path());
        return found;
    }

    DocumentHarness h;
    std::unique_ptr<JournalStore> store;
    VersionStore versions;
    SerialQueue* fileQueue = nullptr;
    std::vector<std::string> presented;
    std::vector<std::string> externalChecks;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> relocated;
    int adopted = 0;
    std::set<std::filesystem::path> openFiles;
};

/// The helper program, run with its own environment and its output read through a pipe.
class Probe {
public:
    Probe(const std::vector<std::string>& arguments, const std::filesystem::path& dataHome) {
        std::vector<std::string> env;
        for (char** item = environ; *item; ++item)
            if (std::string_view(*item).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*item);
        env.push_back("XDG_DATA_HOME=" + dataHome.string());
        std::vector<std::string> args{TOVRA_DOCUMENT_KILL_PROBE};
        args.insert(args.end(), arguments.begin(), arguments.end());

        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        auto pointers = [](std::vector<std::string>& strings) {
            std::vector<char*> list;
            for (auto& s : strings) list.push_back(s.data());
            list.push_back(nullptr);
            return list;
        };
        auto argv = pointers(args);
        auto envp = pointers(env);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_.reset(fds[0]);
        if (rc != 0) throw std::runtime_error(std::string("cannot start the probe: ") + std::strerror(rc));
    }
    ~Probe() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    /// The next line the probe wrote; empty at its end.
    std::string readLine() {
        std::string line;
        char c;
        while (::read(out_.get(), &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }
    /// Everything the probe writes until it exits.
    std::string readAll() {
        std::string all;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(out_.get(), buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }
    /// Kills the probe at once, as a crash or a forced quit would.
    void kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    UniqueFd out_;
};

}  // namespace tovra::test

// Backlinks.cpp
#include "links/Backlinks.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

#include "assets/Assets.hpp"
#include "doctools/BeneathOpen.hpp"
#include "doctools/CheckFailure.hpp"
#include "doctools/DocumentCheckSnapshot.hpp"
#include "doctools/JobHost.hpp"
#include "doctools/WalkRoot.hpp"
#include "links/LinkRewrite.hpp"
#include "platform/FolderWalk.hpp"
#include "platform/MainQueue.hpp"
#include "platform/MainTask.hpp"
#include "platform/NameCase.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "platform/UniqueFd.hpp"
#include "TovraCore/Async.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/Functions.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;

namespace tovra::Backlinks {

namespace {

// GLib returns a buffer the caller owns, so its text is copied into the string before the buffer
// is freed.
std::string normalized(const std::string& text, GNormalizeMode mode) {
    gchar* out = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), mode);
    if (!out) return text;  // not UTF-8: as it is
    std::string result(out);
    g_free(out);
    return result;
}

std::string lowered(const std::string& text) {
    gchar* out = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(out);
    g_free(out);
    return result;
}

/// The name's key: composed and lower-cased, as file names are compared with the note's stem.
/// An ASCII name is its own composition and lowers byte by byte: the folder walk meets thousands.
std::string nameKey(const std::string& name) {
    // A single byte of 0x80 or above sends the name down the slower Unicode path below.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(name);
        for (auto& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    // Composing comes before lowering so that both spellings of an accented letter meet: "É" as
    // one code point and "E" followed by U+0301 both end as "é".
    return lowered(normalized(name, G_NORMALIZE_NFC));
}

// A null cancellable counts as not cancelled, so callers without one need no check of their own.
bool cancelled(GCancellable* cancellable) { return cancellable && g_cancellable_is_cancelled(cancellable); }

/// A reference of its own for work on a worker, which may outlast the run that started it.
std::shared_ptr<GCancellable> held(GCancellable* cancellable) {
    // Needs a non-null cancellable, which Run guarantees by creating one when its caller gave
    // none. The deleter gives back the reference taken here, on whichever thread drops the last
    // copy.
    return {G_CANCELLABLE(g_object_ref(cancellable)), [](GCancellable* c) { g_object_unref(c); }};
}

/// The folder's walk as the check's inventory walks it (byte order, no links, nothing hidden or
/// unreadable, names that are UTF-8), keeping only what is named like the note. Of the
/// thousands of other files only the names are read: a look at each would cost two system
/// calls, and the walk runs beside the search it must not outlast.
struct NamedWalk {
    // Both references point at the caller's objects, so the walk must end before they do; input()
    // uses it as a temporary within one statement.
    const std::string& key;
    GCancellable* cancellable;
    DocumentCheckInput& out;

    void folder(int fd, const std::string& path) {
        FolderWalk walk;
        walk.visit = [this](const FolderWalk::Place& at) {
            // Throwing from the callback is what ends the walk on cancellation, and it is tested
            // before each entry, so a large folder is given up quickly.
            if (cancelled(cancellable)) throw TovraCore::TaskCancelled();
            const std::string& name = at.entry.name;
            // Hidden, linked or not UTF-8: the inventory lists such items as unavailable.
            if (name.front() == '.' || at.entry.type == DT_LNK || !isValidUtf8(name)) return WalkStep::next;
            // A prefix is enough: for "Trip.md" the key is "trip", which takes in "Trip.assets"
            // and "trip.md", but also "Tripod.md".
            const bool named = nameKey(name).starts_with(key);
            // Only an entry the directory itself calls a regular file can be dropped by name. A
            // folder must still be entered, as named items may lie below it, and an entry of
            // unknown type needs the look in item().
            if (!named && at.entry.type == DT_REG) return WalkStep::next;
            return item(at, named);
        };
        walk.run(fd, path);
    }

    WalkStep item(const FolderWalk::Place& at, bool named) {
        const char* name = at.entry.name.c_str();
        struct ::stat st {};
        // The type is asked again here because some file systems report none in the directory
        // entry. An entry that has vanished since, or turned into a link, is passed over.
        if (::fstatat(at.folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) return WalkStep::next;
        // The test uses the effective user's rights. An unreadable folder is neither listed nor
        // entered.
        if (::faccessat(at.folderFd, name, R_OK, AT_EACCESS) != 0) return WalkStep::next;
        if (S_ISREG(st.st_mode)) {
            if (named) out.files.push_back(at.path());
        } else if (S_ISDIR(st.st_mode)) {
            // The name decides only whether the folder is listed; it is entered either way.
            if (named) out.directories.push_back(at.path());
            return WalkStep::enter;
        }
        return WalkStep::next;
    }
};

// Either a value or the exception that replaced it, so that a failure on the worker can be carried
// to the main thread and thrown there.
template <typename T>
using Result = std::variant<T, std::exception_ptr>;

template <typename T>
T valueOf(Result<T> result) {
    if (auto* error = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*error);
    return std::move(std::get<T>(result));
}

/// Work started on `worker` at once, so it runs beside what the flow awaits meanwhile, and
/// awaited later through `awaited`; without a worker it runs when awaited. Main thread.
template <typename T>
class Ahead {
public:
    // `queue` is captured by reference and must outlive the work. The closure shares the state but
    // not this object, so an Ahead may be destroyed while its work still runs; the result is then
    // dropped with the state.
    Ahead(SerialQueue* worker, const MainQueue& queue, std::function<T()> work)
        : state_(std::make_shared<State>()), work_(std::move(work)) {
        if (!worker) return;
        worker->async([state = state_, &queue, work = std::move(work_)] {
            auto result = std::make_shared<Result<T>>(std::exception_ptr{});
            try {
                *result = work();
            } catch (...) {
                *result = std::current_exception();
            }
            // The state's members are touched only on the main thread, here and in awaited(),
            // which is why they need no lock.
            queue.post([state, result] {
                // If the flow is already waiting, it gets the result directly; otherwise the
                // result is stored until awaited() asks for it.
                if (auto waiting = std::exchange(state->waiting, nullptr)) return waiting(std::move(*result));
                state->result = std::move(*result);
            });
        });
        // A moved-from std::function has an unspecified value, so it is cleared explicitly:
        // awaited() takes a non-empty `work_` to mean that no worker has the job.
        work_ = nullptr;
    }

    // Good for one call per object, since the work or the stored result is moved out. Three cases
    // follow: run the work now, hand over a finished result, or leave the callback for the
    // worker's post to find.
    Completed<Result<T>> awaited() {
        return Completed<Result<T>>([state = state_, work = std::move(work_)](std::function<void(Result<T>)> done) {
            if (work) {
                Result<T> result{std::exception_ptr{}};
                try {
                    result = work();
                } catch (...) {
                    result = std::current_exception();
                }
                return done(std::move(result));
            }
            if (state->result) return done(std::move(*state->result));
            state->waiting = std::move(done);
        });
    }

private:
    // The meeting point of worker and flow: whichever side comes first leaves its half here, the
    // result or the callback.
    struct State {
        std::optional<Result<T>> result;
        std::function<void(Result<T>)> waiting;
    };
    std::shared_ptr<State> state_;
    std::function<T()> work_;
};

/// One computation, held by its flow.
struct Run {
    // Takes its own reference to the caller's cancellable, or makes a fresh one, so the rest of
    // the flow can rely on having one. `defaults` and `worker` are not owned and must outlive the
    // run.
    Run(std::shared_ptr<JobHost> host, const Defaults& defaults, SerialQueue* worker, fs::path note, fs::path root,
        GCancellable* cancellable, Options options, Done done)
        : host(std::move(host)), defaults(defaults), worker(worker), note(std::move(note)), root(std::move(root)),
          cancellable(cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : g_cancellable_new()),
          options(std::move(options)), done(std::move(done)) {}
    // Answers with nothing if no answer was given yet. Every early co_return and every exception
    // in the flow relies on this to reach the caller.
    ~Run() {
        finish(std::nullopt);
        g_object_unref(cancellable);
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void finish(std::optional<nlohmann::json> items) {
        // Emptying `done` before the call makes a second finish(), such as the destructor's, do
        // nothing.
        if (auto call = std::exchange(done, nullptr)) call(std::move(items));
    }

    std::shared_ptr<JobHost> host;
    const Defaults& defaults;
    SerialQueue* worker;
    fs::path note;
    fs::path root;
    GCancellable* cancellable;
    Options options;
    Done done;
};

// The coroutine's own copy of `run` keeps the host, options and cancellable alive across each
// co_await. Leaving without finish() means "no result", which is different from the empty array
// sent when nothing links to the note.
MainTask flow(std::shared_ptr<Run> run) {
    try {
        const std::string note = DocumentCheckSnapshot::resolved(run->note);
        const std::string root = DocumentCheckSnapshot::resolved(run->root);
        const auto& limits = run->options.limits;
        const TovraCore::SearchOptions options{false, true, limits.hits, 0, false};
        // The name is searched in both Unicode forms because a note's text may spell it either
        // way.
        const auto pattern = TovraCore::backlinkPattern(names(fs::path(note).stem().string()));
        // Awaitables are named: a temporary in a co_await expression is not safe with every compiler.
        // The page's input walks the whole folder: on the worker while the core searches.
        const auto& queue = run->host->mainQueue();
        Ahead<DocumentCheckInput> building(
            run->worker, queue, [root, note, flags = run->host->markdownFlags(), cancellable = held(run->cancellable)] {
                return input(root, note, flags, cancellable.get());
            });
        auto searching = Completed<TovraCore::AsyncResult<TovraCore::SearchResult>>(
            [&](TovraCore::Completion<TovraCore::SearchResult> done) {
                TovraCore::searchFolder(root, pattern, options, run->cancellable, std::move(done));
            });
        auto found = (co_await searching).get();

        auto candidates = std::make_shared<std::vector<std::string>>();
        // Starting with the note itself leaves out its links to itself. The set also turns several
        // hits in one file into one candidate, in the order of first hits.
        std::set<std::string> seen{note};
        for (auto& hit : found.hits)
            if (seen.insert(hit.path).second) candidates->push_back(std::move(hit.path));
        if (candidates->empty() || cancelled(run->cancellable)) {
            // With no candidates the answer is an empty list, and the folder walk's outcome, even
            // a failure, is not consulted. Without a worker the walk has not even run.
            if (!cancelled(run->cancellable)) run->finish(nlohmann::json::array());
            co_return;
        }

        auto built = building.awaited();
        const auto base = valueOf(co_await built);

        std::vector<BacklinkLine> rows;
        // The batch after the one at the page is read meanwhile: the page's work on a batch
        // takes longer than reading the next. Rows reaching the limit halt that reading.
        const auto halted = std::make_shared<std::atomic<bool>>(false);
        std::optional<Ahead<Batch>> next;
        // `candidates` is shared with the closure so that the span made from it stays valid on the
        // worker even if the flow ends first.
        const auto readFrom = [&](std::size_t start) {
            // Plain values only: the run itself is dropped on the main thread.
            next.emplace(run->worker, queue, [root, candidates, start, limits, halted, cancellable = held(run->cancellable),
                                              beforeRead = run->options.beforeRead] {
                const std::span<const std::string> rest(candidates->begin() + static_cast<long>(start), candidates->end());
                return documents(root, rest, limits, cancellable.get(), beforeRead, halted.get());
            });
        };
        readFrom(0);
        // `start` counts candidates already taken. With 25 candidates and a first batch using 10,
        // the next read starts at 10; if that one uses 15, `start` is 25, no read follows, `next`
        // stays empty and the loop ends.
        for (std::size_t start = 0; next;) {
            auto reading = next->awaited();
            auto batch = valueOf(co_await reading);
            next.reset();
            if (cancelled(run->cancellable)) co_return;
            // At least one step forward even for a batch that used nothing, or the same candidates
            // would be read forever.
            start += std::max<std::size_t>(batch.used, 1);
            if (start < candidates->size()) readFrom(start);
            // Every candidate in this batch was left out, so there is nothing to ask the page; the
            // following read, if there is one, is already under way.
            if (batch.documents.empty()) continue;
            DocumentCheckSnapshot snapshot;
            // Each job gets a copy of the same inventory and only its own batch's documents, so
            // `base` must stay unchanged.
            snapshot.input = base;
            snapshot.input.documents = std::move(batch.documents);
            auto asking = Completed<TovraCore::AsyncResult<std::vector<BacklinkLine>>>(
                [&](std::function<void(TovraCore::AsyncResult<std::vector<BacklinkLine>>)> done) {
                    snapshot.call<std::vector<BacklinkLine>>(PageKind::documentBacklinks, {}, run->host, false,
                                                             nlohmann::json::object(), run->cancellable, std::move(done));
                });
            auto reply = (co_await asking).get();
            rows.insert(rows.end(), std::make_move_iterator(reply.begin()), std::make_move_iterator(reply.end()));
            if (rows.size() >= limits.rows) {
                halted->store(true);
                // The read started above is abandoned: nobody awaits it, so the TaskCancelled it
                // may throw goes nowhere.
                break;
            }
        }
        if (cancelled(run->cancellable)) co_return;
        auto items = nlohmann::json::array();
        // The last batch may overshoot: with a limit of 100, 90 rows followed by 30 more give 120,
        // of which the first 100 are sent.
        for (std::size_t i = 0; i < rows.size() && i < limits.rows; ++i) items.push_back(item(run->defaults, rows[i], note));
        run->finish(std::move(items));
    } catch (const std::exception& e) {
        // Errors after a cancellation are expected and not logged. In both handlers the caller
        // still gets its empty answer from Run's destructor.
        if (!cancelled(run->cancellable)) g_debug("backlinks not computed: %s", e.what());
    } catch (...) {
    }
}

}  // namespace

std::vector<std::string> names(const std::string& stem) {
    std::vector<std::string> out{normalized(stem, G_NORMALIZE_NFC)};
    // "Trip" is the same in both forms and yields one name; "Café" yields two, since its "é"
    // decomposes into "e" and U+0301.
    auto decomposed = normalized(stem, G_NORMALIZE_NFD);
    if (decomposed != out.front()) out.push_back(std::move(decomposed));
    return out;
}

DocumentCheckInput input(const fs::path& root, const fs::path& note, std::map<std::string, bool> flags,
                         GCancellable* cancellable) {
    const std::string key = nameKey(note.stem().string());
    const auto [fd, path] = WalkRoot::open(root);
    std::error_code caseError;
    const auto caseSensitive = namesCaseSensitive(root, caseError);
    if (caseError) throw std::system_error(caseError, root.string());
    DocumentCheckInput out;
    out.root = root.string();
    out.current = note.string();
    // The root is given to the walk as an open folder and not as an entry, so its own name is
    // matched here.
    if (nameKey(fs::path(path).filename().string()).starts_with(key)) out.directories.push_back(path);
    NamedWalk{key, cancellable, out}.folder(fd.get(), path);
    // The walk passes over hidden or unreadable items, yet the current note must be in the list
    // even when it is one of them.
    if (std::find(out.files.begin(), out.files.end(), out.current) == out.files.end()) out.files.push_back(out.current);
    // When the volume gives no answer, names are taken as case-insensitive.
    out.caseSensitive = caseSensitive.value_or(false);
    out.flags = std::move(flags);
    out.inventoryComplete = true;
    return out;
}

Batch documents(const std::string& root, std::span<const std::string> paths, const BacklinkLimits& limits,
                GCancellable* cancellable, const std::function<void(const std::string&)>& beforeRead,
                const std::atomic<bool>* halted) {
    Batch batch;
    const UniqueFd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The closing slash keeps "/notes2/a.md" from passing as a path below "/notes"; the root "/"
    // already has it.
    const std::string prefix = root == "/" ? "/" : root + "/";
    std::uint64_t bytes = 0;
    for (const auto& path : paths) {
        // Tested before each file, so the last one may exceed the limit: with a limit of 8 and
        // files of 5 bytes, two are read (10 bytes) and the third waits for the next batch.
        if (bytes >= limits.batchBytes) break;
        if (cancelled(cancellable) || (halted && halted->load())) throw TovraCore::TaskCancelled();
        // Counted before any of the skips below, so that a left-out candidate is not offered again
        // in the next batch.
        ++batch.used;
        if (beforeRead) beforeRead(path);
        if (!rootFd || !path.starts_with(prefix)) continue;
        // Never through a link: a note swapped for one since the search is left out.
        int error = 0;
        const auto fd = openBeneath(rootFd.get(), std::string_view(path).substr(prefix.size()), &error);
        struct ::stat st {};
        // The open descriptor is examined, not the path, so the answer holds for the very file
        // that is read below.
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (static_cast<std::uint64_t>(st.st_size) > limits.fileBytes) continue;
        std::vector<std::uint8_t> data;
        // The limit applies again while reading, as the file may have grown since its size was
        // taken.
        if (!readAll(fd.get(), data, ReadOptions{.limit = static_cast<std::size_t>(limits.fileBytes)}, &error)) continue;
        std::string text;
        if (auto plain = DocumentCheckSnapshot::plainUtf8(data))
            text = std::move(*plain);
        else
            text = TovraCore::decodeText(data).text;
        // Must come before the next line, which moves `text` away.
        auto imageRoot = DocumentCheckSnapshot::imageRootOf(path, text);
        batch.documents.push_back({path, std::move(text), std::move(imageRoot)});
        bytes += data.size();
    }
    return batch;
}

nlohmann::json item(const Defaults& defaults, const BacklinkLine& line, const fs::path& note) {
    return {{"name", fs::path(line.file).stem().string()},
            {"ref", Assets::reference(defaults, line.file, note)},
            {"line", line.line},
            {"text", TovraCore::backlinkLine(line.text)}};
}

void compute(std::shared_ptr<JobHost> host, const Defaults& defaults, SerialQueue* worker, fs::path note, fs::path root,
             GCancellable* cancellable, Options options, Done done) {
    auto run = std::make_shared<Run>(std::move(host), defaults, worker, std::move(note), std::move(root), cancellable,
                                     std::move(options), std::move(done));
    // Never inside the call: the flow starts on a later turn.
    const auto& queue = run->host->mainQueue();
    // The closure holds the run until the flow takes its own share; if it were dropped unrun,
    // Run's destructor would still answer the caller.
    queue.post([run] { flow(run); });
}

}  // namespace tovra::Backlinks

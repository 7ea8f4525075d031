// LinkRewrite.hpp - the links of one document rewritten by an editor page ("wiki.rewrite"): an
// open document through its own window, which changes it in place and in its undo history; a
// closed file read, sent to a parsing page as text, and written back in its own encoding only
// when nothing about it changed meanwhile.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "doctools/DocumentCheckRecords.hpp"
#include "doctools/SharedText.hpp"
#include "folders/WikiRename.hpp"
#include "links/AssetCopies.hpp"
#include "links/StampedBytes.hpp"

namespace tovra {

class EditorView;
class LinkJournal;
class MainQueue;
class MarkdownDocument;
class SerialQueue;
class WindowContext;

/// A reply of the page, or why there is none.
using LinkOutcome = std::variant<nlohmann::json, std::exception_ptr>;
using LinkDone = std::function<void(LinkOutcome)>;

/// Awaited by a MainTask flow: `start` is given a completion that resumes the flow with its
/// value; a completion before `start` returns goes on at once. A completion is taken once.
template <typename T>
class Completed {
public:
    using Start = std::function<void(std::function<void(T)>)>;
    explicit Completed(Start start) : start_(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> flow) {
        auto state = std::make_shared<State>();
        start_([this, state, flow](T value) {
            if (state->taken) return;
            state->taken = true;
            value_.emplace(std::move(value));
            if (state->suspended) flow.resume();
        });
        if (state->taken) return false;
        state->suspended = true;
        return true;
    }
    T await_resume() { return std::move(*value_); }

private:
    struct State {
        bool taken = false;
        bool suspended = false;
    };
    Start start_;
    std::optional<T> value_;
};

/// The reply of `outcome`, or its failure thrown.
nlohmann::json replyOf(LinkOutcome outcome);

/// Where a run of rewrites spent its time, for the log line of a finished batch: the busy time
/// of the reads and encodings and of the writes, each on its own queue, and the time the page
/// had a request of the run in hand. Microseconds.
struct RewriteTimes {
    std::atomic<std::int64_t> readUs{0};
    std::atomic<std::int64_t> writeUs{0};
    /// Closed files read from disk for their rewrite (not taken from an earlier read).
    std::atomic<std::size_t> reads{0};
    /// Main thread.
    std::int64_t pageUs = 0;
    std::size_t pageRequests = 0;
    std::size_t written = 0;
    /// A request went to the page, or its answer came.
    void pageSent();
    void pageAnswered();

private:
    std::size_t inPage_ = 0;
    std::int64_t inPageSince_ = 0;
};

/// What a rewrite needs besides its arguments. Main thread.
struct LinkRewriteServices {
    /// Where files are read, checked and written.
    SerialQueue& worker;
    const MainQueue& mainQueue;
    /// True when a document is open for the file now.
    std::function<bool(const std::filesystem::path&)> isOpen;
    /// Runs on the worker between a closed file's read and its write (tests change the file there).
    std::function<void(const std::filesystem::path&)> beforeWrite = {};
    /// Where closed files are read and encoded ahead of their writes, which wait for the disk;
    /// the worker when absent.
    SerialQueue* reader = nullptr;
    /// Added to when given.
    std::shared_ptr<RewriteTimes> times = nullptr;
};

namespace LinkRewrite {

/// The editor window a view stands for, or null.
WindowContext* windowOf(const std::shared_ptr<EditorView>& view);

/// Sends "wiki.rewrite" with `payload` to `editor`'s page; `done` gets the reply (an empty
/// object when it is no object) or the request's failure.
void call(WindowContext& editor, nlohmann::json payload, LinkDone done);

/// Whether names on `root`'s volume differ by case; false when it cannot be told.
bool caseSensitive(const std::filesystem::path& root);

/// The page's context for rewriting `file` after `moves`: the batch's files, the wiki syntax,
/// the volume's case rule and the asset renames made for the file. `caseSensitiveOf` tells it of
/// the root the document lies in.
nlohmann::json context(const std::filesystem::path& file, const std::vector<WikiRename::Move>& moves,
                       const std::vector<std::string>& files, const AssetCopies& assets, bool wiki,
                       const std::function<bool(const std::filesystem::path&)>& caseSensitiveOf);

/// A batch's two file lists (every file under its folders: large), which each page gets once
/// per attachment; the batch's other requests name them by the batch's id. Main thread.
class BatchLists {
public:
    /// `files` where the batch's files are after it, with the assets it copied; `beforeFiles`
    /// the files under its folders, listed after the moves.
    BatchLists(const std::vector<std::string>& files, const std::vector<std::string>& beforeFiles);
    /// Names the batch in `payload` and adds the lists when `editor`'s page lacks them.
    void attach(nlohmann::json& payload, const WindowContext& editor);

private:
    std::string id_;
    nlohmann::json files_;
    nlohmann::json beforeFiles_;
    std::vector<std::pair<const WindowContext*, std::int64_t>> sent_;
};

/// Rewrites the open `document` (at `file`) through `through`, or its first window: flushes
/// the window, then has its page change the document ("apply"); a document it may not change
/// is only asked whether anything would change, which fails with the read-only error when so.
/// `previous` replays a journal. `done` runs once, on the main thread.
/// `lists`, when given, go with the request as its page needs them.
void rewriteOpen(std::shared_ptr<MarkdownDocument> document, std::filesystem::path file, nlohmann::json context,
                 std::shared_ptr<const LinkJournal> previous, std::shared_ptr<EditorView> through, LinkDone done,
                 std::shared_ptr<BatchLists> lists = nullptr);

/// A closed file's rewrite, read, asked of the page and encoded, but not written yet.
struct PreparedRewrite {
    nlohmann::json reply;
    /// What to write; none when the page changed nothing.
    std::optional<std::vector<std::uint8_t>> bytes;
    /// The bytes read, which must still be on disk when it is written.
    std::vector<std::uint8_t> old;
};
using PreparedOutcome = std::variant<PreparedRewrite, std::exception_ptr>;
using PreparedDone = std::function<void(PreparedOutcome)>;

/// Reads the closed `file` (or takes the bytes `read` of it, while the file is unchanged since),
/// has `parser`'s page rewrite it and encodes the result in the file's own encoding, byte-order
/// mark and line endings; writes nothing.
void prepareClosed(const LinkRewriteServices& services, std::filesystem::path file, nlohmann::json context,
                   std::shared_ptr<EditorView> parser, std::shared_ptr<const LinkJournal> previous, PreparedDone done,
                   std::shared_ptr<BatchLists> lists = nullptr, std::optional<StampedBytes> read = std::nullopt);

/// Writes a prepared rewrite of `file`, only while no document is open for it and its bytes are
/// those read. `done` gets the page's reply with "changed". With `stopped`, a failed write sets
/// it, and a write that finds it set fails without touching its file.
void writeClosed(const LinkRewriteServices& services, std::filesystem::path file, PreparedRewrite prepared,
                 LinkDone done, std::shared_ptr<std::atomic<bool>> stopped = nullptr);

using PreparedFiles = std::variant<std::vector<PreparedRewrite>, std::exception_ptr>;

/// A closed file's edits known ahead, from a plan: the text the file must still hold, and the
/// changes to it in the page's UTF-16 offsets.
struct KnownEdits {
    SharedText expect;
    std::vector<HeadingRenamePlan::Change> changes;
};

/// Prepares the closed `files` with their `edits` here, without a page: each read, checked
/// against its expected text, changed and encoded as a page's rewrite would be (prepareClosed),
/// on a few threads at once. `done` gets every prepared rewrite, or the first failure in
/// the files' order.
void prepareKnownFiles(const LinkRewriteServices& services, std::vector<std::filesystem::path> files,
                       std::vector<KnownEdits> edits, std::function<void(PreparedFiles)> done);

/// Writes the prepared rewrites of the closed `files` in their order, each as writeClosed would,
/// their new bytes flushed to disk together (writeGuardedInOrder). `done` gets the outcomes in
/// order, up to and with the first failure: no file after it is written.
void writeClosedFiles(const LinkRewriteServices& services, std::vector<std::filesystem::path> files,
                      std::vector<PreparedRewrite> prepared, std::function<void(std::vector<LinkOutcome>)> done);

/// Rewrites the closed `file` through `parser`'s page and writes it back in its own encoding,
/// byte-order mark and line endings. `done` runs once, on the main thread.
void rewriteClosed(const LinkRewriteServices& services, std::filesystem::path file, nlohmann::json context,
                   std::shared_ptr<EditorView> parser, std::shared_ptr<const LinkJournal> previous, LinkDone done,
                   std::shared_ptr<BatchLists> lists = nullptr);

/// Rewrites the closed `files` in their order, preparing several ahead of the ones written; a
/// file `read` holds bytes of is not read again while it is unchanged. `done` gets the outcomes
/// in order, up to and with the first failure: no file after it is written.
void rewriteClosedFiles(const LinkRewriteServices& services, std::vector<std::filesystem::path> files,
                        std::function<nlohmann::json(const std::filesystem::path&)> contextFor,
                        std::shared_ptr<EditorView> parser, std::shared_ptr<const LinkJournal> previous,
                        std::shared_ptr<BatchLists> lists, std::function<void(std::vector<LinkOutcome>)> done,
                        std::map<std::string, StampedBytes> read = {});

}  // namespace LinkRewrite

}  // namespace tovra

// DocumentCheckSnapshot.hpp - one frozen picture of an editor's note folder and open texts, as
// every document-tool job hands it to the page; and the job request itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doctools/CheckFailure.hpp"
#include "doctools/DocToolsLimits.hpp"
#include "doctools/DocumentCheckRecords.hpp"
#include "TovraCore/Async.hpp"
#include "TovraCore/Records.hpp"
#include "web/BridgeCaller.hpp"
#include "web/PageKindTypes.hpp"

typedef struct _GCancellable GCancellable;

namespace TovraCore {
class CancelToken;
}

namespace tovra {

class Defaults;
class JobHost;

/// A failed job request: the page answered with an error (kind `page`; the message is the
/// page's code, ": " and its message), or the request could not be made.
class JobError : public std::runtime_error {
public:
    explicit JobError(BridgeError error) : std::runtime_error(error.message), error_(std::move(error)) {}
    const BridgeError& error() const noexcept { return error_; }

private:
    BridgeError error_;
};

/// What capture and its reading step let tests reach into.
struct SnapshotOptions {
    DocToolsLimits limits = {};
    /// On the main thread, once the core listing started with this token.
    std::function<void(const std::shared_ptr<TovraCore::CancelToken>&)> listing = {};
    /// On the walking thread, for each item the inventory walks (counted from 1).
    std::function<void(std::size_t item)> walked = {};
    /// On the reading thread, before a candidate is read from disk.
    std::function<void(const std::string& path)> beforeRead = {};
    /// Opens every file step by step, as on kernels without openat2.
    bool stepByStep = false;
};

/// A value: copied freely between the main thread and the reading thread.
struct DocumentCheckSnapshot {
    /// One captured document; its fields are fixed once made.
    struct File {
        /// The file's exact bytes, or an open text as a save would write it; empty with a problem.
        /// A file that is plain UTF-8 holds one string as both bytes and text.
        SharedText bytes;
        SharedText text;
        TovraCore::TextEncoding encoding;
        bool bom = false;
        bool crlf = false;
        /// Why the document cannot be used: large or encoding.
        std::optional<CheckFailure::Case> problem;
    };

    /// What the folder walk found.
    struct Inventory {
        std::vector<std::string> files;
        std::vector<std::string> directories;
        std::vector<std::string> unavailable;
        std::vector<DocumentCheckInput::Skipped> skipped;
        bool complete = true;
    };

    using Options = SnapshotOptions;

    /// What the page is sent.
    DocumentCheckInput input;
    /// Every document of `input.documents`, under the same path, usable (no problem).
    std::map<std::string, File> documents;

    using Done = std::function<void(TovraCore::AsyncResult<DocumentCheckSnapshot>)>;

    /// Takes a snapshot for the window of `host`: pulls every open text below its folder out of
    /// the editors, lists and walks the folder and reads the documents off the main thread.
    /// `done` runs once, on the main thread, never inside the call, with the snapshot or with
    /// DocumentError::missing (no document, file or folder), CheckFailure editorChanged (the
    /// window moved to another document or attachment meanwhile), a flush's DocumentError, the
    /// listing's CoreError, the walk's failure, or TaskCancelled once `cancellable` is cancelled.
    static void capture(const std::shared_ptr<JobHost>& host, GCancellable* cancellable, Done done,
                        Options options = {});

    /// The settings' "markdown" switches when that group is an object of Booleans, else only
    /// "obsidian" from the user default.
    static std::map<std::string, bool> markdownFlags(const Defaults& defaults);
    static std::map<std::string, bool> markdownFlags(const nlohmann::json& editorSettings, bool obsidian);

    /// Walks the folder `root` (link-resolved): regular files and folders, and what cannot be
    /// used (links, hidden items, unreadable items, names that are not UTF-8). Without
    /// `complete` it stops at `limits.inventoryItems` items. Any thread; blocks. Throws
    /// CheckFailure unreadable (the root is no readable folder), std::system_error (the root's
    /// attributes), TovraCore::TaskCancelled.
    static Inventory inventory(const std::filesystem::path& root, bool complete, GCancellable* cancellable = nullptr,
                               const Options& options = {});
    /// The whole file. Any thread; blocks. Throws std::system_error.
    static std::vector<std::uint8_t> coordinatedRead(const std::filesystem::path& file);
    /// Where root-relative image paths of the note at `path` with `text` resolve: its front
    /// matter's "typora-root-url", expanded; none without one. Any thread.
    static std::optional<std::string> imageRootOf(const std::string& path, const std::string& text);
    /// `path` standardized ("." and ".." gone, no trailing "/") and with its links resolved as
    /// far as the path exists: the form the snapshot keys its files by. Any thread.
    static std::string resolved(const std::filesystem::path& path);
    /// "Excluded by the folder’s ignore rules." in the interface language.
    static const std::string& ignoredReason();

    /// Sends the job `job` to the page of `host` with this snapshot's input, `selected`,
    /// a fresh upper-case UUID as "job", `folder` (for "document.check" only) and `extra`
    /// merged last, and decodes the reply as a Reply. Cancelling `cancellable` sends one
    /// "document.cancel" for the job and still waits for the page: a result that comes is
    /// returned, an error becomes TaskCancelled. Fails with the input's encoding error,
    /// DocumentError::missing, JobError, or RecordError. `done` runs once, on the main thread.
    template <class Reply>
    void call(ToPageKind job, const std::vector<std::string>& selected, const std::shared_ptr<JobHost>& host,
              bool folder, const nlohmann::json& extra, GCancellable* cancellable,
              std::function<void(TovraCore::AsyncResult<Reply>)> done) const {
        callJson(job, selected, host, folder, extra, cancellable,
                 [done = std::move(done)](TovraCore::AsyncResult<nlohmann::json> result) {
                     if (!result.ok()) return done(TovraCore::AsyncResult<Reply>(result.error()));
                     try {
                         done(TovraCore::AsyncResult<Reply>(decodeRecord<Reply>(std::move(result).get())));
                     } catch (...) {
                         done(TovraCore::AsyncResult<Reply>(std::current_exception()));
                     }
                 });
    }

    /// The same, with the page's result as it came (an object or an array).
    void callJson(ToPageKind job, const std::vector<std::string>& selected, const std::shared_ptr<JobHost>& host,
                  bool folder, const nlohmann::json& extra, GCancellable* cancellable,
                  std::function<void(TovraCore::AsyncResult<nlohmann::json>)> done) const;

    /// The text of file bytes that the core's decoding reads as UTF-8 without a byte-order mark
    /// and with LF line ends, which saving writes back unchanged; nothing for any other bytes,
    /// which the core decodes. Spares most notes two trips through the core.
    static std::optional<std::string> plainUtf8(const std::vector<std::uint8_t>& bytes);
    /// Whether `bytes` are such a text, which then is its own text.
    static bool isPlainUtf8(std::string_view bytes);

    /// The reading step of capture, on any thread but the main one: walks `root` (unless its
    /// `inventory` was taken already), reads the candidates (`current`, the open texts, the
    /// listed notes) in order and fills the input.
    static DocumentCheckSnapshot read(const std::string& root, const std::string& current,
                                      const std::vector<std::string>& paths, std::map<std::string, File> buffers,
                                      std::map<std::string, bool> flags, GCancellable* cancellable,
                                      const Options& options, std::optional<Inventory> inventory = std::nullopt);
};

}  // namespace tovra

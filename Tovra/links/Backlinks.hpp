// Backlinks.hpp - the lines of other notes that link to a window's note: the folder search for
// the notes that may link to it, their reading in batches that never follow a link, the page's
// "document.backlinks" job over each batch, and the items of the backlinks panel.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doctools/DocumentCheckRecords.hpp"
#include "links/LinkLimits.hpp"

typedef struct _GCancellable GCancellable;

namespace tovra {

class Defaults;
class JobHost;
class SerialQueue;

namespace Backlinks {

/// `stem` composed (NFC) and decomposed (NFD), once each.
std::vector<std::string> names(const std::string& stem);

/// The job's input for the note `note` below `root` (both resolved): the folder's complete
/// inventory, of which only the files and folders whose names begin with the note's name, and
/// no documents. Any thread; blocks. Throws what the inventory and the volume query throw, and
/// TovraCore::TaskCancelled.
DocumentCheckInput input(const std::filesystem::path& root, const std::filesystem::path& note,
                         std::map<std::string, bool> flags, GCancellable* cancellable = nullptr);

/// Documents read from the front of the candidates, and how many candidates they took.
struct Batch {
    std::vector<DocumentCheckInput::Document> documents;
    std::size_t used = 0;
};

/// Reads candidates (absolute paths below `root`) in order while the bytes read stay below
/// `limits.batchBytes`; a candidate that is too large, is no regular file, is a symbolic link
/// or lies behind one, or cannot be read is used up and left out. Takes at least one candidate
/// of a non-empty list. Any thread; blocks. Throws TovraCore::TaskCancelled once `cancellable`
/// is cancelled or `halted` set, checked before each file. `beforeRead` runs before each file
/// is opened.
Batch documents(const std::string& root, std::span<const std::string> paths, const BacklinkLimits& limits,
                GCancellable* cancellable = nullptr,
                const std::function<void(const std::string&)>& beforeRead = {},
                const std::atomic<bool>* halted = nullptr);

/// The panel's item for one row of the page's reply: the linking note's name, how the note at
/// `note` refers to it, the line number and the line as plain text.
nlohmann::json item(const Defaults& defaults, const BacklinkLine& line, const std::filesystem::path& note);

/// What tests reach into.
struct Options {
    BacklinkLimits limits = {};
    /// On the reading thread, before each candidate is opened.
    std::function<void(const std::string& path)> beforeRead = {};
};

/// The items for `note` below `root`, or nothing: the search, the inventory or a job failed,
/// or `cancellable` was cancelled. `done` runs once, on the main thread, never inside the call.
using Done = std::function<void(std::optional<nlohmann::json> items)>;

/// Computes the backlinks of `note` through the page of `host`: searches `root`, reads the
/// candidates on `worker` (on the main thread without one) and sends one job per batch until
/// the rows reach the limit; while the page works on a batch, the next one is read. Cancelling
/// stops the search, the reading before its next file, and a running job with one
/// "document.cancel"; rows reaching the limit stop the reading the same way.
void compute(std::shared_ptr<JobHost> host, const Defaults& defaults, SerialQueue* worker, std::filesystem::path note,
             std::filesystem::path root, GCancellable* cancellable, Options options, Done done);

}  // namespace Backlinks

}  // namespace tovra

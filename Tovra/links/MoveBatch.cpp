// MoveBatch.cpp
#include "links/MoveBatch.hpp"

#include <glib.h>

#include <algorithm>
#include <set>
#include <variant>

#include "document/EditorView.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/LinkPort.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "links/LinkError.hpp"
#include "links/LinkFilter.hpp"
#include "links/LinkJournal.hpp"
#include "links/MoveInventory.hpp"
#include "platform/MainQueue.hpp"
#include "platform/MainTask.hpp"
#include "platform/SerialQueue.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

using Json = nlohmann::json;
using Moves = std::vector<WikiRename::Move>;

// Holds either the work's value or the exception that ended it, so that a failure can cross from
// the worker to the main queue as data.
template <typename T>
using Result = std::variant<T, std::exception_ptr>;

// Runs `work` on the worker and completes through the main queue, where the awaiting flow goes on.
// `services` is held by reference until the answer is posted, so it must outlive the work; `work`
// and whatever it captured are copied into the job.
template <typename T>
Completed<Result<T>> onWorker(const LinkRewriteServices& services, std::function<T()> work) {
    return Completed<Result<T>>([&services, work = std::move(work)](std::function<void(Result<T>)> done) {
        services.worker.async([&queue = services.mainQueue, work, done = std::move(done)] {
            // Shared because the callbacks are copied along with their captures; the worker fills
            // the one result and the posted callback moves it out.
            auto result = std::make_shared<Result<T>>(std::exception_ptr{});
            try {
                *result = work();
            } catch (...) {
                *result = std::current_exception();
            }
            queue.post([done, result] { done(std::move(*result)); });
        });
    });
}

// Turns a carried failure back into a throw on the awaiting side, so that batchFlow's single catch
// handles worker failures and its own alike.
template <typename T>
T valueOf(Result<T> result) {
    if (auto* error = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*error);
    return std::move(std::get<T>(result));
}

Completed<LinkOutcome> rewritten(std::function<void(LinkDone)> start) { return Completed<LinkOutcome>(std::move(start)); }

// Looks at the entry itself, not through it: a symbolic link whose target is gone still exists
// here. A path whose status cannot be read counts as missing instead of throwing.
bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The '/' after the prefix keeps siblings apart: excluding /n/a covers /n/a and /n/a/x.md but not
// /n/ab.md. Excluded folders must come without a trailing slash, or nothing below them matches.
bool excludedBy(const std::string& path, const std::vector<fs::path>& excluded) {
    return std::any_of(excluded.begin(), excluded.end(), [&](const fs::path& e) {
        const auto folder = e.string();
        return path == folder || (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
    });
}

// The whole batch as one coroutine: find the candidates, rewrite the open documents, then the
// closed files, then report. The moves, exclusions and parser live in its frame across every
// co_await, but `service` and `services` are references and must stay valid until `done` has run.
MainTask batchFlow(LinkService& service, const MoveBatchServices& services, Moves moves, std::vector<fs::path> excluded,
                   std::shared_ptr<EditorView> parser, std::function<void(std::exception_ptr)> done) {
    // 1. The journal this batch reverses, if it undoes or redoes an earlier one exactly.
    std::shared_ptr<LinkJournal> previous;
    // Only a batch made wholly of restoring moves looks for a journal to reverse; one ordinary
    // move among them makes it a new batch, rewritten without one.
    if (std::all_of(moves.begin(), moves.end(), [](const auto& m) { return m.restoring; })) {
        auto& stack = service.linkHistory()[MoveBatch::lookupKey(moves)];
        if (!stack.empty()) {
            // The journal is brought to the paths these moves lead to, because its entries are
            // looked up below by the files' present places. Popping it uses it up: the next
            // reversal with this key gets the journal before it.
            previous = stack.back()->relocated(moves);
            stack.pop_back();
        }
    }
    auto journal = std::make_shared<LinkJournal>();
    // A move that starts where an earlier one ended makes the journal strict, as in a.md to b.md
    // followed by b.md to c.md. Only equal paths count, and the order matters: the earlier move
    // must be the one that ended there.
    for (std::size_t i = 0; i < moves.size() && !journal->strict; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (moves[i].old == moves[j].next) journal->strict = true;
    // Reversing a strict journal gives a strict one, even when the reversing moves do not chain
    // themselves.
    if (previous && previous->strict) journal->strict = true;
    // Every exit keeps the journal, complete or not.
    const auto keep = [&service, key = MoveBatch::batchKey(moves), journal] { service.linkHistory()[key].push_back(journal); };
    // Declared outside the try because the editors are told after it, from this same list.
    std::vector<std::shared_ptr<MarkdownDocument>> documents;
    // Where the batch spent its time, for its log line.
    const auto started = g_get_monotonic_time();
    auto times = services.files.times ? services.files.times : std::make_shared<RewriteTimes>();
    std::int64_t findUs = 0;
    std::size_t candidateCount = 0, sentCount = 0;
    // Closed files the bounds kept from the page: their links stay as they were.
    std::vector<std::string> leftOut;
    // Captures by reference, so each exit logs the counts reached by then; a failed scan logs zero
    // candidates and zero sent.
    const auto report = [&](bool ok) {
        const auto ms = [](std::int64_t us) { return static_cast<double>(us) / 1000.0; };
        g_debug("%s", Json{{"event", "linksMoved"},
                           {"ok", ok},
                           {"candidates", candidateCount},
                           {"sent", sentCount},
                           {"leftOut", leftOut.size()},
                           {"written", times->written},
                           {"findMs", ms(findUs)},
                           {"reads", times->reads.load()},
                           {"readMs", ms(times->readUs.load())},
                           {"pageMs", ms(times->pageUs)},
                           {"writeMs", ms(times->writeUs.load())},
                           {"totalMs", ms(g_get_monotonic_time() - started)}}
                          .dump()
                          .c_str());
    };
    try {
        // A copy in the coroutine's frame, carrying the timer shared with the log line. The worker
        // jobs refer to this copy, so it has to live until the last of them is answered.
        auto files = services.files;
        files.times = times;
        // Awaitables are named: a temporary in a co_await expression is not safe with every compiler.
        auto scanning = onWorker<Inventory>(files, [moves] { return scan(moves); });
        auto inventory = valueOf(co_await scanning);
        // The worker reads its own copy of the asset history, since the original belongs to the
        // service; new entries are written back below, once the flow has resumed.
        auto copying = onWorker<AssetCopies>(files, [moves, history = service.assetHistory()] { return copyAssets(moves, history); });
        auto assets = valueOf(co_await copying);
        for (const auto& move : moves) {
            if (move.directory) continue;
            // Assets are looked up by the place the note finally has, while the history key pairs
            // its old path with that place, so that a later batch can find which assets went along
            // with this very move.
            const auto r = WikiRename::relocated(move.old, moves).string();
            if (const auto entry = assets.find(r); entry != assets.end())
                service.assetHistory()[AssetMoveKey{move.old.string(), r}] = entry->second;
        }
        // The scan ran before the assets were copied, so the copies' new paths are added here;
        // otherwise the pages would get a list without them. The set also keeps the list sorted
        // and free of duplicates.
        std::set<std::string> all(inventory.files.begin(), inventory.files.end());
        for (const auto& [doc, renames] : assets)
            for (const auto& [from, to] : renames) all.insert(to);
        const std::vector<std::string> list(all.begin(), all.end());
        Completed<Result<std::set<std::string>>> listing([&moves](auto complete) {
            editableFiles(moves, nullptr, [complete](std::variant<std::set<std::string>, std::exception_ptr> r) {
                if (auto* error = std::get_if<std::exception_ptr>(&r))
                    complete(*error);
                else
                    complete(std::move(std::get<std::set<std::string>>(r)));
            });
        });
        auto editable = valueOf(co_await listing);
        // Exclusion only keeps a file from being rewritten. It stays in `list`, so the pages still
        // know it as a file that links may lead to.
        std::vector<std::string> candidates;
        for (const auto& path : list)
            if (!excludedBy(path, excluded)) candidates.push_back(path);
        candidateCount = candidates.size();
        findUs += g_get_monotonic_time() - started;
        const std::set<std::string> candidateSet(candidates.begin(), candidates.end());

        // Asked once, so every file of the batch is rewritten under the same setting; an unset
        // function counts as off.
        const bool wiki = services.wiki && services.wiki();
        std::map<fs::path, bool> caseRules;
        // Each root's case rule is worked out once and remembered, as contextFor asks for it file
        // after file.
        const auto caseSensitiveOf = [&caseRules](const fs::path& root) {
            const auto known = caseRules.find(root);
            return known != caseRules.end() ? known->second : (caseRules[root] = LinkRewrite::caseSensitive(root));
        };
        // The lists go to each page once; every request names them.
        const auto lists = std::make_shared<LinkRewrite::BatchLists>(list, inventory.files);
        const auto contextFor = [&](const fs::path& file) {
            auto context = LinkRewrite::context(file, moves, {}, assets, wiki, caseSensitiveOf);
            // The shared lists already carry the files, so they are dropped from each request's
            // context.
            context.erase("files");
            return context;
        };

        // Open documents first, each through its own window.
        documents = services.openDocuments ? services.openDocuments() : decltype(documents){};
        std::set<std::string> handled;
        for (const auto& document : documents) {
            // A document never saved has no path, so it cannot be a candidate.
            if (!document->filePath()) continue;
            // Example: a.md was moved to b.md but the document still says a.md. Nothing exists
            // there any more, so b.md is looked up among the candidates instead.
            auto u = *document->filePath();
            // The document may not have taken its new place yet.
            if (!pathExists(u)) u = WikiRename::relocated(u, moves);
            if (!candidateSet.contains(u.string())) continue;
            // Marks the file as taken by its open document, so that the closed pass below does not
            // write it on disk behind the editor's back.
            handled.insert(u.string());
            auto rewrite = rewritten([&](LinkDone complete) {
                LinkRewrite::rewriteOpen(document, u, contextFor(u), previous, nullptr, std::move(complete), lists);
            });
            times->pageSent();
            // One document at a time, each recorded before the next is sent, so the journal holds
            // what was done if a later one fails.
            auto outcome = co_await rewrite;
            times->pageAnswered();
            auto reply = replyOf(std::move(outcome));
            journal->record(u, reply);
        }

        // Then the closed files that may be rewritten, and only those that may link to a moved
        // item (and those the reversed journal changed).
        std::vector<std::string> closed;
        // Candidates come in ascending order, so `closed` and the `journalled` list drawn from it
        // are sorted too; the binary search below relies on that.
        for (const auto& path : candidates)
            if (!handled.contains(path) && editable.contains(path)) closed.push_back(path);
        std::vector<std::string> journalled;
        // Files the reversed journal changed must be sent whatever the filter says, or their
        // recorded edits would not be undone.
        if (previous)
            for (const auto& path : closed)
                if (previous->entries.contains(path)) journalled.push_back(path);
        // The job gets copies of all it needs, as it reads files on the worker while the flow is
        // suspended.
        auto filtering = onWorker<FilteredCandidates>(
            files, [closed, moves, inventoryFiles = inventory.files, bounds = services.bounds, filter = services.filter,
                    after = services.afterFilter] {
                auto filtered = filterCandidates(closed, moves, inventoryFiles, bounds, filter);
                if (after) after();
                return filtered;
            });
        const auto filterStart = g_get_monotonic_time();
        auto filtered = valueOf(co_await filtering);
        findUs += g_get_monotonic_time() - filterStart;
        auto sent = std::move(filtered.sent);
        // A journalled file beyond the bounds is sent all the same, so it is not reported as left
        // out.
        for (const auto& path : filtered.leftOut)
            if (!std::binary_search(journalled.begin(), journalled.end(), path)) leftOut.push_back(path);
        // Joins the two lists and drops doubles: with a and c from the filter and b and c from the
        // journal, a, b and c are sent, each once. A file sent twice would be rewritten twice.
        sent.insert(sent.end(), journalled.begin(), journalled.end());
        std::sort(sent.begin(), sent.end());
        sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
        sentCount = sent.size();
        Completed<std::vector<LinkOutcome>> rewriting([&](auto complete) {
            LinkRewrite::rewriteClosedFiles(files, std::vector<fs::path>(sent.begin(), sent.end()), contextFor, parser,
                                            previous, lists, std::move(complete), std::move(filtered.read));
        });
        auto outcomes = co_await rewriting;
        // Outcomes are matched to files by position, so `sent` must keep its order from the
        // request up to here.
        for (std::size_t i = 0; i < outcomes.size(); ++i) journal->record(sent[i], replyOf(std::move(outcomes[i])));
        // Reached only when nothing threw. Reversing a journal that was itself incomplete leaves
        // this one incomplete as well.
        journal->complete = previous ? previous->complete : true;
    } catch (...) {
        keep();
        report(false);
        done(std::current_exception());
        co_return;
    }
    keep();
    report(journal->complete);
    // Tell the editors: their wiki names may lead elsewhere now.
    const bool backlinks = services.showBacklinks && services.showBacklinks();
    for (const auto& document : documents)
        for (const auto& view : document->views()) {
            auto* window = LinkRewrite::windowOf(view);
            if (auto* links = window ? window->find<LinkPort>() : nullptr) {
                links->embedsChanged(true);
                if (backlinks) links->refreshBacklinksLater();
            }
        }
    // An incomplete journal outranks files left out: only one error can be passed on. Both come
    // after the journal was kept, so the rewrites that were made stay on record.
    if (!journal->complete)
        done(std::make_exception_ptr(LinkError::incomplete()));
    else
        done(leftOut.empty() ? nullptr : std::make_exception_ptr(LinkError::leftOut(leftOut)));
}

// One zero byte parts the two paths of a move and two part the moves; paths cannot contain zero
// bytes, so different batches get different keys. Reversed, both the moves and their ends swap: A
// to B, C to D is kept as A B, C D, and its undo, D to C, B to A, looks up the same A B, C D.
std::string joined(const Moves& moves, bool reversed) {
    std::string key;
    const auto piece = [&](const WikiRename::Move& m) {
        // Built with a count, because a literal of zero bytes would append as an empty string.
        if (!key.empty()) key += std::string(2, '\0');
        key += reversed ? m.next.string() : m.old.string();
        key += '\0';
        key += reversed ? m.old.string() : m.next.string();
    };
    if (reversed)
        std::for_each(moves.rbegin(), moves.rend(), piece);
    else
        std::for_each(moves.begin(), moves.end(), piece);
    return key;
}

}  // namespace

namespace MoveBatch {

std::string batchKey(const Moves& moves) { return joined(moves, false); }
std::string lookupKey(const Moves& moves) { return joined(moves, true); }

void run(LinkService& service, const MoveBatchServices& services, Moves moves, std::vector<fs::path> excluded,
         std::shared_ptr<EditorView> parser, std::function<void(std::exception_ptr)> done) {
    // The returned task is dropped; the flow reports only through `done`.
    batchFlow(service, services, std::move(moves), std::move(excluded), std::move(parser), std::move(done));
}

// Passes over views without a window and windows whose page is not attached. Null leaves the batch
// without a page for closed files.
std::shared_ptr<EditorView> parsingEditor(const std::vector<std::shared_ptr<MarkdownDocument>>& documents) {
    for (const auto& document : documents)
        for (const auto& view : document->views())
            if (const auto* window = LinkRewrite::windowOf(view); window && window->facts().attached()) return view;
    return nullptr;
}

}  // namespace MoveBatch

}  // namespace tovra

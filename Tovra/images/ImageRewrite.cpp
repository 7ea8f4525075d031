// ImageRewrite.cpp - rewrites of image links through the page, and Download All Web Images.
#include "images/ImageRewrite.hpp"

#include <algorithm>
#include <deque>
#include <map>

#include <nlohmann/json.hpp>

#include "assets/Assets.hpp"
#include "assets/FileIdentity.hpp"
#include "document/MarkdownDocument.hpp"
#include "TovraCore/Functions.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace tovra::ImageRewrite {

namespace {

// Changes image links in two steps: ask the page for its links, which brings an epoch naming the
// text it read, then send the rewrite with that epoch. Between the steps the window may have moved
// to another document, so the answer is checked against the one the request was for. rewriteImage
// ties a file rename to this exchange and takes it back when the links did not change.
// downloadAllImages fetches web images in turn and ends in a single rewriteAll.
const json* answerField(const BridgeResult& result, const char* key) {
    return result.ok() && result.value().is_object() ? bridgeField(result.value(), key) : nullptr;
}

/// Asks the page for its links; `go` gets the epoch when the page still shows `document`.
void withEpoch(const std::shared_ptr<ImagePage>& page, const std::shared_ptr<MarkdownDocument>& document,
               std::function<void(json epoch)> go, std::function<void()> otherwise) {
    page->call(PageKind::imagesRefs, json::object(),
               [page, weak = std::weak_ptr(document), go = std::move(go), otherwise = std::move(otherwise)](const BridgeResult& result) {
                   // Held weakly, so a pending question does not keep a closed document alive.
                   const auto document = weak.lock();
                   const json* epoch = answerField(result, "epoch");
                   if (!document || page->document() != document || !epoch) return otherwise();
                   go(*epoch);
               });
}

bool isWebAddress(const std::string& dest) {
    std::string path = TovraCore::decodeMarkdownDestination(dest, false).path;
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
    return path.starts_with("http://") || path.starts_with("https://");
}

}  // namespace

// Returns before anything is rewritten; the map is copied into the callback for that reason. A
// refusal by the page is not reported to the caller.
void rewriteAll(const std::shared_ptr<ImagePage>& page, const json& map, const std::shared_ptr<MarkdownDocument>& document) {
    withEpoch(
        page, document,
        [page, map](json epoch) {
            page->call(PageKind::imagesRewrite, json{{"map", map}, {"epoch", std::move(epoch)}}, [](const BridgeResult&) {});
        },
        [] {});
}

// Needs an identity taken before the move. Without one, or with no mover, nothing happens, since
// the file now at `record.to` could not be recognised.
void takeBack(const RenameRecord& record, const MoveFile& move) {
    if (record.from.lexically_normal() == record.to.lexically_normal() || !move) return;
    // Only the file that was renamed goes back: another one under its new name stays there.
    if (!record.identity || FileIdentity::of(record.to) != record.identity) return;
    move(record.to, record.from);
}

// Does not use withEpoch, because the two ways the first answer can fail differ here: a changed
// document takes the rename back, a missing epoch leaves it standing. `changed` is called once on
// each path.
void rewriteImage(const std::shared_ptr<ImagePage>& page, const std::string& from, const std::string& to,
                  const std::shared_ptr<MarkdownDocument>& document, std::optional<Rename> rename,
                  std::function<void(std::optional<int>)> changed) {
    if (!changed) changed = [](std::optional<int>) {};
    const auto undo = [rename] {
        if (rename) takeBack(rename->record, rename->move);
    };
    page->call(PageKind::imagesRefs, json::object(),
               [page, weak = std::weak_ptr(document), map = json{{from, to}}, rename, undo, changed](const BridgeResult& result) {
                   const auto document = weak.lock();
                   if (!document || page->document() != document) {
                       undo();
                       return changed(std::nullopt);
                   }
                   // The page did not say which text it read: the rename stands, the links stay.
                   const json* epoch = answerField(result, "epoch");
                   if (!epoch) return changed(std::nullopt);
                   json payload{{"map", map}, {"epoch", *epoch}};
                   if (rename) {
                       const auto& record = rename->record;
                       // Offered before the rewrite is sent, so the window knows the record by the
                       // time the page can undo the change that carries it.
                       page->offerRename(record);
                       payload["rename"] = {{"from", record.from.string()},
                                            {"to", record.to.string()},
                                            {"id", record.identity ? record.identity->text() : std::string()}};
                   }
                   page->call(PageKind::imagesRewrite, std::move(payload), [undo, changed](const BridgeResult& result) {
                       // A failed call does not tell whether the text was changed, so the file
                       // keeps its new name.
                       if (!result.ok()) return changed(std::nullopt);
                       const json* count = answerField(result, "changed");
                       // The mere presence of "stale" counts, whatever its value.
                       const bool stale = answerField(result, "stale") != nullptr;
                       const bool none = count && count->is_number() && count->get<double>() == 0;
                       // With a count of 3 the rename stands and `changed` gets 3. With 0 the file
                       // goes back and `changed` gets 0. When stale, the file goes back and
                       // `changed` gets none.
                       if (stale || none) undo();
                       changed(!stale && count && count->is_number_integer() ? std::optional(count->get<int>()) : std::nullopt);
                   });
               });
}

void downloadAllImages(const std::shared_ptr<ImagePage>& page, const std::shared_ptr<MarkdownDocument>& document,
                       Download download, std::function<void(int downloaded, int failed)> done) {
    // State of one download run, kept alive by the callbacks that share it. `download.defaults` is
    // a reference, so the settings must outlive the run.
    struct Run {
        std::shared_ptr<ImagePage> page;
        std::shared_ptr<MarkdownDocument> document;  // held to the end, whatever the window does
        Download download;
        std::function<void(int, int)> done;
        std::deque<std::string> pending;
        std::map<std::string, fs::path> downloaded;
        int failures = 0;

        // Starts the next fetch only from the answer to the previous one; a fetch that never
        // answers would stall the run before finish().
        static void next(const std::shared_ptr<Run>& run) {
            if (run->pending.empty()) return run->finish();
            const auto entry = run->pending.front();
            run->pending.pop_front();
            // The decoded address is fetched, but the result is stored under the link as the page
            // wrote it, which is the key the rewrite must match.
            run->download.fetch(TovraCore::decodeMarkdownDestination(entry, false).path,
                                [run, entry](std::optional<fs::path> file) {
                                    // A later copy of the same link wins.
                                    if (file) run->downloaded[entry] = *file;
                                    else ++run->failures;
                                    next(run);
                                });
        }
        // With three different links and one failure, `failed` gets (1, 3) and `done` gets (2, 1).
        // `done` does not wait for the rewrite, which is still under way then.
        void finish() {
            json map = json::object();
            for (const auto& [entry, file] : downloaded)
                map[entry] = Assets::reference(download.defaults, file, document->filePath());
            // If the window shows another document by now, the files stay stored but no link is
            // changed.
            if (!map.empty() && page->document() == document) rewriteAll(page, map, document);
            const int stored = static_cast<int>(downloaded.size());
            if (failures > 0 && download.failed) download.failed(failures, stored + failures);
            done(stored, failures);
        }
    };
    auto run = std::make_shared<Run>(Run{page, document, std::move(download), std::move(done), {}, {}, 0});
    if (!run->done) run->done = [](int, int) {};
    page->call(PageKind::imagesRefs, json{{"imagesOnly", true}}, [run](const BridgeResult& result) {
        const json* dests = answerField(result, "dests");
        // One entry that is not a string rejects the whole list, as get<std::string>() below would
        // throw on it.
        if (!dests || !dests->is_array() ||
            !std::all_of(dests->begin(), dests->end(), [](const json& dest) { return dest.is_string(); }))
            return run->done(0, 0);
        for (const auto& dest : *dests)
            if (isWebAddress(dest.get<std::string>())) run->pending.push_back(dest.get<std::string>());
        Run::next(run);
    });
}

}  // namespace tovra::ImageRewrite

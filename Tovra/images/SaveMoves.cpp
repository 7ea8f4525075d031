// SaveMoves.cpp - images copied after a first save and after Save As, and the page asked to
// re-point their links. Reads and copies run on the store's queue, behind the image writes
// queued before them; the page is asked and answered on the main thread.
#include "images/SaveMoves.hpp"

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/AssetStore.hpp"
#include "assets/Assets.hpp"
#include "assets/ImageTypes.hpp"
#include "assets/LocalURL.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ReadFile.hpp"
#include "platform/Scheduler.hpp"
#include "TovraCore/Functions.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace tovra {

namespace {

/// The page's answer to images.refs: its destinations and the epoch of its text.
struct Refs {
    // Kept exactly as the page sent them: they become the keys of the rewrite map, and a leading
    // '<' tells likeWritten to bracket the new reference.
    std::vector<std::string> dests;
    // Goes back untouched with images.rewrite, so the page can tell whether its text has changed
    // since.
    json epoch;
};

// All or nothing: a failed call, a missing field, an epoch that is no number or a single
// destination that is no string gives nullopt, so no caller works from a partial list.
std::optional<Refs> readRefs(const BridgeResult& result) {
    if (!result.ok() || !result.value().is_object()) return std::nullopt;
    const json* dests = bridgeField(result.value(), "dests");
    const json* epoch = bridgeField(result.value(), "epoch");
    if (!dests || !dests->is_array() || !epoch || !epoch->is_number()) return std::nullopt;
    Refs refs{{}, *epoch};
    for (const auto& dest : *dests) {
        if (!dest.is_string()) return std::nullopt;
        refs.dests.push_back(dest.get<std::string>());
    }
    return refs;
}

// Nullopt when the file cannot be read. adopt then leaves that link alone, while run still
// re-points it at the old file.
std::optional<std::string> readBytes(const fs::path& file) {
    const auto bytes = readFileBytes(file);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

/// `ref` written as `dest` was: in angle brackets when it was, or when a blank needs them.
std::string likeWritten(std::string ref, const std::string& dest) {
    // `ref` already carries its suffix, so that ends up inside the brackets too: "A.assets/my
    // pic.png" becomes "<A.assets/my pic.png>".
    return dest.starts_with('<') || ref.find(' ') != std::string::npos ? "<" + ref + ">" : ref;
}

/// The per-document images folder of the file `document`: its name with "assets" for extension.
fs::path ownFolder(fs::path document) { return document.replace_extension("assets").lexically_normal(); }

}  // namespace

// The constructor is private, so make_shared cannot reach it. A shared_ptr has to own the object
// because adopt and relocate call weak_from_this.
std::shared_ptr<SaveMoves> SaveMoves::create(Services services) {
    return std::shared_ptr<SaveMoves>(new SaveMoves(std::move(services)));
}

SaveMoves::SaveMoves(Services services) : services_(std::move(services)) {}

// Works in three hops: the page lists its links, the store's queue copies the files, and the main
// thread sends the rewrite. A destination that fails a check is skipped by itself and the others
// go on.
void SaveMoves::adopt(MarkdownDocument& document) {
    const auto url = document.filePath();
    if (!url || !services_.pageOf) return;
    const auto page = services_.pageOf(document);
    if (!page || !page->attached()) return;
    // Read before the question is asked, so that a page attached again in the meantime shows a
    // different number when the copies are done.
    const auto generation = page->generation();
    // Worked out here so that the queue's work needs only this path and the file's, not the
    // document, which it carries only as a weak pointer.
    const auto folder = Assets::folderFor(services_.defaults, document, *url);
    const std::weak_ptr<MarkdownDocument> weakDocument = document.shared_from_this();
    page->call(PageKind::imagesRefs, json::object(), [weak = weak_from_this(), page, generation, folder, url = *url,
                                                      weakDocument](const BridgeResult& result) {
        const auto self = weak.lock();
        auto refs = readRefs(result);
        if (!self || !refs) return;
        auto& services = self->services_;
        // `defaults` and `main` bind to the objects the services refer to, not to SaveMoves, so
        // this work does not depend on `self` living on.
        services.store.async([refs = std::move(*refs), folder, url, holdRoot = services.store.holdRoot().lexically_normal(),
                              &defaults = services.defaults, &main = services.main, page, generation, weakDocument] {
            json map = json::object();
            std::set<std::string> seen;
            for (const auto& dest : refs.dests) {
                // A repeated destination would only be read and copied again for the same map key.
                if (!seen.insert(dest).second) continue;
                const auto decoded = TovraCore::decodeMarkdownDestination(dest, true);
                std::string path = decoded.path;
                if (path.starts_with("file://")) path.erase(0, 7);
                const auto plain = Assets::percentDecoded(path);
                if (!plain || !plain->starts_with('/')) continue;
                // Only files that lie directly in a holding folder, whichever document's it is.
                const fs::path file = fs::path(*plain).lexically_normal();
                // holdRoot/a/x.png passes. holdRoot/x.png and holdRoot/a/b/x.png do not, as their
                // second parent is another folder. Both sides are normalised first, since the
                // comparison is of the written paths.
                if (file.parent_path().parent_path() != holdRoot) continue;
                const auto extension = file.extension().string();
                // The extension includes its dot, so the size test rules out "" and "." before
                // substr(1) drops the dot.
                if (extension.size() < 2 || !ImageTypes::isImageExtension(extension.substr(1))) continue;
                const auto bytes = readBytes(file);
                if (!bytes) continue;
                // The link is built from copy.file, the place the store reports, not from the
                // folder and name asked for.
                const auto copy = AssetStore::write(*bytes, file.filename().string(), folder);
                if (!copy.ok()) continue;
                map[dest] = likeWritten(Assets::reference(defaults, copy.file, url) + decoded.suffix, dest);
            }
            if (map.empty()) return;
            main.post([map = std::move(map), epoch = refs.epoch, page, generation, weakDocument, url] {
                const auto document = weakDocument.lock();
                // The new references were made for `url`, so they are dropped when the document
                // has closed or has another file by now, or when the page shows another document
                // or was attached again. The copies stay on disk.
                if (!document || page->document() != document || !page->attached() || page->generation() != generation ||
                    document->filePath() != url)
                    return;
                // A stale answer leaves the holding-folder addresses, which still show the images.
                page->call(PageKind::imagesRewrite, json{{"map", map}, {"epoch", epoch}}, [](const BridgeResult&) {});
            });
        });
    });
}

// The queue lives in the document and its front entry is the running relocation. The enter() here
// is matched by the leave() in next once that entry has ended.
void SaveMoves::relocate(MarkdownDocument& document, const fs::path& from, const fs::path& to) {
    auto& work = document.assets();
    work.relocating.enter();
    // Read before the push, after which the queue is no longer empty. When a relocation is already
    // running, its end starts this one.
    const bool idle = work.relocations.empty();
    // The document owns this queue, so a strong pointer to it in here would keep it alive through
    // itself. If either object is gone, finish still has to be called.
    work.relocations.push_back([weak = weak_from_this(), weakDocument = document.weak_from_this(), from,
                                to](std::function<void()> finish) {
        const auto self = weak.lock();
        const auto document = weakDocument.lock();
        if (!self || !document) return finish();
        self->run(document, from, to, std::move(finish));
    });
    if (idle) next(document.shared_from_this());
}

void SaveMoves::next(const std::shared_ptr<MarkdownDocument>& document) {
    auto& work = document->assets();
    if (work.relocations.empty()) return;
    // Copied, not referenced: a step may finish before it returns, and pop_front would then
    // destroy the function still running.
    const auto step = work.relocations.front();
    step([weakDocument = std::weak_ptr(document), once = std::make_shared<bool>(false)] {
        // Copies of the callback share this flag. A second call would remove the following
        // relocation from the queue and leave `relocating` once too often.
        if (std::exchange(*once, true)) return;
        const auto document = weakDocument.lock();
        if (!document) return;
        document->assets().relocations.pop_front();
        document->assets().relocating.leave();
        next(document);
    });
}

// Each way out goes through state->finish(), because the document's next relocation starts only
// when `done` is called. The first call wins and later ones, such as a late page answer after the
// limit, do nothing.
void SaveMoves::run(const std::shared_ptr<MarkdownDocument>& document, const fs::path& from, const fs::path& to,
                    std::function<void()> done) {
    struct Run {
        bool finished = false;
        std::function<void()> done;
        TimerHandle limit;
        void finish() {
            if (std::exchange(finished, true)) return;
            limit.cancel();
            done();
        }
    };
    const auto state = std::make_shared<Run>();
    state->done = std::move(done);
    // Set before the early returns below, and the only thing that ends the run when the page gives
    // no answer or does not become editable.
    state->limit = services_.scheduler.after(services_.limit, [state] { state->finish(); });

    const auto oldFolder = from.lexically_normal().parent_path();
    if (oldFolder == to.lexically_normal().parent_path() && from.filename() == to.filename()) return state->finish();
    const auto page = services_.pageOf ? services_.pageOf(*document) : nullptr;
    if (!page) return state->finish();

    const auto ask = [weak = weak_from_this(), state, page, weakDocument = std::weak_ptr(document), oldFolder, from, to] {
        if (state->finished) return;
        // Read when asking, not when the run starts: a page that first had to become editable may
        // have a new generation by then.
        const auto generation = page->generation();
        page->call(PageKind::imagesRefs, json::object(), [=](const BridgeResult& result) {
            const auto self = weak.lock();
            auto refs = readRefs(result);
            if (state->finished || !self || !refs) return state->finish();
            auto& services = self->services_;
            services.store.async([=, refs = std::move(*refs), &defaults = services.defaults, &main = services.main] {
                const auto oldOwn = ownFolder(from);
                const auto newOwn = ownFolder(to);
                // The closing slash keeps a neighbour such as /n/A.assets2/p.png from counting as
                // part of /n/A.assets.
                const auto oldOwnPrefix = oldOwn.string() + "/";
                json map = json::object();
                for (const auto& dest : refs.dests) {
                    const auto decoded = TovraCore::decodeMarkdownDestination(dest, true);
                    // Absolute paths and addresses still work from the new place.
                    if (decoded.path.empty() || decoded.path.starts_with('/') || decoded.path.find(':') != std::string::npos)
                        continue;
                    const auto plain = Assets::percentDecoded(decoded.path);
                    if (!plain) continue;
                    // Going from /n/A.md to /m/B.md, "A.assets/p.png" is found at
                    // /n/A.assets/p.png, is copied into /m/B.assets and gets a reference as seen
                    // from /m/B.md.
                    const fs::path file = (oldFolder / *plain).lexically_normal();
                    std::error_code error;
                    if (!fs::exists(file, error)) continue;
                    // Stays the old file unless a copy succeeds, so a failed copy still yields a
                    // link to an existing image.
                    fs::path target = file;
                    // Only the old note's own folder moves along; shared and custom folders stay.
                    if (file.string().starts_with(oldOwnPrefix) && oldOwn != newOwn) {
                        if (const auto bytes = readBytes(file)) {
                            const auto copy = AssetStore::write(*bytes, file.filename().string(), newOwn);
                            if (copy.ok()) target = copy.file;
                        }
                    }
                    const auto ref = likeWritten(Assets::reference(defaults, target, to) + decoded.suffix, dest);
                    // Links that read the same from both places are left out, and an empty map
                    // ends the run without a rewrite.
                    if (ref != dest) map[dest] = ref;
                }
                main.post([=, map = std::move(map), epoch = refs.epoch] {
                    const auto self = weak.lock();
                    const auto document = weakDocument.lock();
                    // Looked up again because the document may have changed pages during the
                    // copying; the rewrite goes out only if the window and the generation are
                    // still those that were asked.
                    const auto current = self && document && self->services_.pageOf ? self->services_.pageOf(*document) : nullptr;
                    if (state->finished || map.empty() || !current || current->window() != page->window() ||
                        !current->attached() || current->generation() != generation)
                        return state->finish();
                    // The run ends with the page's answer, so a queued relocation asks for the
                    // links only after this rewrite was handled.
                    page->call(PageKind::imagesRewrite, json{{"map", map}, {"epoch", epoch}},
                               [state](const BridgeResult&) { state->finish(); });
                });
            });
        });
    };
    if (page->attached()) {
        ask();
    } else {
        page->whenEditable(ask);
    }
}

}  // namespace tovra

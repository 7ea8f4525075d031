// Comparison.cpp - starting a comparison: the other bytes are read off the main thread, and
// only the latest comparison of the window, still on the same document, goes on to the page.
#include "compare/Comparison.hpp"

#include <nlohmann/json.hpp>

#include "TovraCore/Functions.hpp"
#include "compare/ComparePage.hpp"
#include "compare/ComparedFile.hpp"
#include "compare/Comparisons.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tovra {

// The page is owned here and must not be null, as it is used without a check from then on.
Comparison::Comparison(std::shared_ptr<Comparisons> shared, std::unique_ptr<ComparePage> page)
    : shared_(std::move(shared)), page_(std::move(page)) {}

// Defined here because destroying page_ needs ComparePage as a complete type, which the header
// only declares.
Comparison::~Comparison() = default;

std::string Comparison::tooLong() { return Localization::title("The two texts together are longer than 2 MB."); }

// Writing Tools have no counterpart here: only the review can keep a document busy.
std::string Comparison::busy() { return Localization::title("Finish the file’s review first."); }

// Whatever lacks a string under "state" gives nothing, so callers test for the states they know
// and let their last branch take the rest.
std::optional<std::string> Comparison::compareState(const BridgeResult& result) {
    if (!result.ok()) return std::nullopt;
    const auto& value = result.value();
    if (!value.is_object()) return std::nullopt;
    const auto state = value.find("state");
    if (state == value.end() || !state->is_string()) return std::nullopt;
    return state->get<std::string>();
}

void Comparison::refused(const std::string& message, const std::string& info) { page_->refuse(message, info); }

// Matched by address, so that the late answer of a watcher already replaced cannot drop its
// successor. The watcher calls this from its own method; the pointer its callback has locked keeps
// it alive until that returns.
void Comparison::release(const ComparedFile* watcher) {
    if (watcher && comparedFile_.get() == watcher) comparedFile_.reset();
}

// Once this has run, the bytes of any earlier comparison of this window fail the id check in
// showComparison.
std::int64_t Comparison::start() { return lastComparison_ = shared_->takeId(); }

void Comparison::compare(const fs::path& url) {
    // Taken before the read, since the window may show another document by the time the bytes
    // arrive.
    const std::weak_ptr<MarkdownDocument> document = page_->document();
    const auto id = start();
    // The work holds nothing of ours: the last owner must not go on the worker's thread.
    shared_->background([queue = &shared_->mainQueue(), limits = shared_->limits().stableRead, weak = weak_from_this(),
                         url, document, id] {
        std::optional<Bytes> bytes;
        // A failed read becomes an empty result instead of an exception on the worker, and
        // showComparison reports it.
        try {
            bytes = MarkdownDocument::stableRead(url, limits).data;
        } catch (...) {
            bytes.reset();  // unreadable
        }
        queue->post([weak, bytes = std::move(bytes), url, document, id]() mutable {
            if (const auto self = weak.lock()) self->showComparison(std::move(bytes), displayBaseName(url), url, document, id);
        });
    });
}

bool Comparison::compareWithVersion(const std::string& id) {
    const auto document = page_->document();
    auto* store = shared_->store();
    // Both refusals come before start(), so a request for an unknown version leaves a comparison
    // still being read as the latest.
    if (!document || !document->filePath() || !store) return false;
    const auto version = shared_->version(id, *document);
    if (!version) return false;
    const auto name = shared_->title(*version, document.get());
    const auto comparison = start();
    // The store goes in as a bare pointer and is read on the worker, so it must outlive the work.
    shared_->background([queue = &shared_->mainQueue(), store, weak = weak_from_this(), file = *document->filePath(),
                         version = *version, name, document = std::weak_ptr(document), comparison] {
        std::optional<Bytes> bytes;
        try {
            bytes = store->read(file, version);
        } catch (...) {
            bytes.reset();
        }
        queue->post([weak, bytes = std::move(bytes), name, document, comparison]() mutable {
            // Passing no file marks the result as a version from here on: it decides the label,
            // the decoder and that nothing is watched.
            if (const auto self = weak.lock()) self->showComparison(std::move(bytes), name, std::nullopt, document, comparison);
        });
    });
    return true;
}

void Comparison::showComparison(std::optional<Bytes> bytes, const std::string& name,
                                const std::optional<fs::path>& file, const std::weak_ptr<MarkdownDocument>& weakDocument,
                                std::int64_t id) {
    // Results for another document, or of a comparison started before the latest, go unsaid.
    const auto now = page_->document();
    const auto document = weakDocument.lock();
    // With a file started as 1 and a version as 2, the file's bytes find lastComparison_ at 2 and
    // are dropped.
    if (!now || !document || document != now || lastComparison_ != id) return;

    const auto label = file ? "“" + name + "”" : Localization::title("this version");
    if (!bytes) return refused(Localization::format("Can’t read %@.", {label}), {});
    // Before decoding: text this large is never decoded.
    if (bytes->size() > kCompareByteLimit)
        return refused(Localization::format("Can’t compare with %@.", {label}), tooLong());
    // Checked when the bytes are in, so that a review begun during the read counts too.
    if (document->readOnly() || document->reviewing() || document->conflictInProgress())
        return refused(Localization::format("Can’t compare with %@ now.", {label}), busy());

    // An earlier version is decoded by the document itself, so that one kept in windows-1252 is
    // read as such; another file is decoded from its bytes alone.
    auto text = file ? TovraCore::decodeText(*bytes).text : document->decodeOther(*bytes).text;
    const json payload{{"text", std::move(text)}, {"name", name}, {"version", !file}, {"id", id}};
    // The raw bytes travel with the callback, as the watcher needs them to tell a real change from
    // an event that left the content alone.
    page_->call(PageKind::reviewCompare, payload,
                [weak = weak_from_this(), file, bytes = std::move(*bytes), weakDocument, id, label](BridgeResult result) mutable {
                    const auto self = weak.lock();
                    if (!self) return;
                    const auto state = compareState(result);
                    if (state == "started") return self->started(file, std::move(bytes), weakDocument.lock(), id);
                    if (state == "tooLong")
                        return self->refused(Localization::format("Can’t compare with %@.", {label}), tooLong());
                    // A failed call and an unknown state end here too, and read as busy.
                    self->refused(Localization::format("Can’t compare with %@ now.", {label}), busy());
                });
}

void Comparison::started(const std::optional<fs::path>& file, Bytes bytes, const std::shared_ptr<MarkdownDocument>& document,
                         std::int64_t id) {
    // Whichever comparison the page started last is the live one; the one before goes.
    if (!file) {
        comparedFile_.reset();
        return;
    }
    auto watcher = std::make_shared<ComparedFile>(shared_, *file, std::move(bytes), id, weak_from_this(), document);
    // Watched before it is read, so that a change made since the compared bytes were read is found
    // by one or the other. Both calls use weak_from_this(), so the watcher must already be in its
    // shared_ptr.
    watcher->watch();
    watcher->read(Clock::Duration::zero(), 0);
    // Replacing the pointer lets go of the previous watcher, and with it that one's watch and
    // pending read.
    comparedFile_ = std::move(watcher);
}

}  // namespace tovra

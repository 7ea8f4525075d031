// ComparedFile.cpp - the watch follows the path, not the file first opened there, so that a
// save by replacement is followed; reads coalesce, retry while the file is missing, and each is
// judged against what the page shows now.
#include "compare/ComparedFile.hpp"

#include <nlohmann/json.hpp>

#include "TovraCore/Functions.hpp"
#include "compare/ComparePage.hpp"
#include "compare/Comparison.hpp"
#include "compare/Comparisons.hpp"
#include "document/FileWatch.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

ComparedFile::ComparedFile(std::shared_ptr<Comparisons> shared, std::filesystem::path url, Bytes known, std::int64_t id,
                           std::weak_ptr<Comparison> view, std::weak_ptr<MarkdownDocument> doc)
    : shared_(std::move(shared)), url_(std::move(url)), known_(std::move(known)), id_(id), view_(std::move(view)),
      doc_(std::move(doc)) {}

ComparedFile::~ComparedFile() = default;

void ComparedFile::watch() {
    source_.reset();
    const auto& limits = shared_->limits();
    const FileWatch::Options options{FileWatch::Target::file, limits.pollInterval, limits.forcePolling};
    source_ = FileWatch::start(url_, url_, shared_->mainQueue().context(), shared_->scheduler(), options,
                               [queue = &shared_->mainQueue(), weak = weak_from_this()] {
                                   // Not from inside the watch that the next one replaces.
                                   queue->post([weak] {
                                       const auto self = weak.lock();
                                       if (!self) return;
                                       self->watch();
                                       self->read(self->shared_->limits().coalesce, 0);
                                   });
                               });
}

void ComparedFile::read(Clock::Duration delay, int tries) {
    pending_ = ScopedTimer(shared_->scheduler().after(delay, [weak = weak_from_this(), tries] {
        if (const auto self = weak.lock()) self->read(tries);
    }));
}

void ComparedFile::read(int tries) {
    // Nothing of ours is held off the main thread.
    shared_->background([queue = &shared_->mainQueue(), limits = shared_->limits().stableRead, weak = weak_from_this(),
                         url = url_, tries] {
        std::optional<Bytes> data;
        try {
            data = MarkdownDocument::stableRead(url, limits).data;
        } catch (...) {
            data.reset();
        }
        queue->post([weak, data = std::move(data), tries]() mutable {
            if (const auto self = weak.lock()) self->didRead(std::move(data), tries);
        });
    });
}

void ComparedFile::didRead(std::optional<Bytes> data, int tries) {
    const auto view = view_.lock();
    const auto doc = doc_.lock();
    if (!view || !doc || view->page().document() != doc) return;
    const auto& limits = shared_->limits();
    if (!data) {
        // Gone for now, as in the middle of a save by replacement: looked for a while, then
        // given up on quietly.
        if (tries < limits.retries) read(limits.retry, tries + 1);
        return;
    }
    if (!source_) watch();
    if (*data == known_) return;

    const auto answer = [weak = weak_from_this()](bool ending, Bytes sent) {
        return [weak, ending, sent = std::move(sent)](BridgeResult result) mutable {
            if (const auto self = weak.lock()) self->answered(Comparison::compareState(result), std::move(sent), ending);
        };
    };
    if (data->size() <= kCompareByteLimit) {
        auto text = TovraCore::decodeText(*data).text;
        view->page().call(PageKind::reviewUpdate, json{{"text", std::move(text)}, {"compare", id_}},
                          answer(false, std::move(*data)));
    } else {
        view->page().call(PageKind::reviewCompareEnd, json{{"id", id_}}, answer(true, std::move(*data)));
    }
}

void ComparedFile::answered(std::optional<std::string> state, Bytes sent, bool ending) {
    const auto& limits = shared_->limits();
    if (state == "updated") {
        // A change made meanwhile is sent too.
        known_ = std::move(sent);
        read(Clock::Duration::zero(), 0);
        return;
    }
    if (state == "later") {
        read(limits.later, 0);
        return;
    }
    // The user closing the review is no reason to call the file too long: only the end asked
    // for it, or the page's own limit, says so.
    if (state == "tooLong" || (state == "ended" && ending)) {
        if (const auto view = view_.lock())
            view->refused(Localization::format("“%@” is now too long to compare.", {displayBaseName(url_)}),
                          Localization::title("The comparison has ended."));
    }
    end();
}

void ComparedFile::end() {
    if (const auto view = view_.lock()) view->release(this);
}

}  // namespace tovra

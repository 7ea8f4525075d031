// MarkdownDocument+Views.cpp - keeping several pages of one document in step: which text wins
// when a page's edits or hash disagree with the mirror, one view's edits relayed to the others, a
// view that fell behind handed the whole text, and the check that no other view still holds
// edits before text from disk is taken.
#include "document/EditorView.hpp"
#include "document/MarkdownDocument.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

namespace {

std::vector<std::shared_ptr<EditorView>> attachedOthers(const std::vector<std::shared_ptr<EditorView>>& views,
                                                        const EditorView* than) {
    std::vector<std::shared_ptr<EditorView>> others;
    for (const auto& view : views)
        if (view.get() != than && view->attached()) others.push_back(view);
    return others;
}

}  // namespace

SyncAnswer MarkdownDocument::changesFrom(const EditorView* from, const std::optional<PageDelta>& delta) {
    const std::uint64_t before = mirror_->revision();
    SyncAnswer answer = delta ? applyChanges(*delta) : refused("malformed");
    if (windowControllers_.size() < 2) return answer;
    if (!answer.resync) {
        forward(*delta, from);
        return answer;
    }
    // The sender takes the mirror's text: asking each view for its own could leave them apart.
    // A hash mismatch keeps the edit even when the delta named its own base revision, so the
    // other views need the text whenever the mirror diverged, not only when it moved on.
    const bool moved = diverged_ || mirror_->revision() != before;
    answer = {mirror_->revision(), false, mirror_->text()};
    settleDivergence();
    if (moved) pullOthers(from);
    return answer;
}

std::optional<std::uint64_t> MarkdownDocument::resyncFrom(const EditorView* from, const std::optional<PageText>& page) {
    std::optional<std::uint64_t> revision;
    if (page) revision = resync(*page);
    pullOthers(from);
    return revision;
}

HashAnswer MarkdownDocument::checkHash(const std::optional<PageHash>& page, MirrorState against) const {
    // An older snapshot than the page's state is no evidence either way.
    HashAnswer answer{!page || page->revision != against.revision || page->hash == against.hash};
    if (!answer.match && windowControllers_.size() > 1) answer.pull = PageText{mirror_->revision(), mirror_->text()};
    return answer;
}

void MarkdownDocument::viewAttached(EditorView& view, std::uint64_t revision) {
    if (windowControllers_.size() > 1 && mirror_->revision() != revision) pull(view, false);
}

void MarkdownDocument::forward(const PageDelta& delta, const EditorView* from) {
    for (const auto& view : attachedOthers(windowControllers_, from)) {
        view->remote(delta, [weak = weak_from_this(), weakView = std::weak_ptr(view)] {
            const auto self = weak.lock();
            const auto view = weakView.lock();
            if (self && view) self->pull(*view, false);
        });
    }
}

void MarkdownDocument::pull(EditorView& view, bool reset) { view.pull(mirror_->revision(), mirror_->text(), reset); }

void MarkdownDocument::pullOthers(const EditorView* than) {
    for (const auto& view : attachedOthers(windowControllers_, than)) pull(*view, false);
}

void MarkdownDocument::othersSettled(const EditorView* than, std::function<void(bool)> done) {
    const auto others = attachedOthers(windowControllers_, than);
    if (others.empty()) {
        done(true);
        return;
    }

    struct Gathering {
        std::size_t waiting;
        std::uint64_t start;
        bool settled = true;
        std::function<void(bool)> done;
        ScopedTimer limit;

        void finish(bool answer) {
            if (!done) return;
            limit.cancel();
            std::exchange(done, nullptr)(answer);
        }
    };
    auto gathering = std::make_shared<Gathering>();
    gathering->waiting = others.size();
    gathering->start = mirror_->revision();
    gathering->done = std::move(done);
    // A view that never answers must not hold up the reload for ever: unsettled then.
    gathering->limit = ScopedTimer(services_.scheduler.after(services_.limits.flushTimeout, [weakGathering = std::weak_ptr(gathering)] {
        if (const auto gathering = weakGathering.lock()) gathering->finish(false);
    }));
    for (const auto& view : others) {
        view->flush("reload", [weak = weak_from_this(), gathering](FlushAnswer answer) {
            if (!answer.error && answer.composing) gathering->settled = false;
            if (--gathering->waiting != 0) return;
            const auto self = weak.lock();
            gathering->finish(self && gathering->settled && self->mirror_->revision() == gathering->start);
        });
    }
}

}  // namespace tovra

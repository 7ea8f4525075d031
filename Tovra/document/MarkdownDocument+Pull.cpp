// MarkdownDocument+Pull.cpp - pulling the text the pages still hold into the mirror.
#include "document/EditorView.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/TaskGroup.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra {

// One flushEditor call: whichever outcome comes first is the only one the caller sees.
struct MarkdownDocument::PullCall {
    Completion completion;

    void finish(std::optional<DocumentError> outcome) {
        if (!completion) return;
        auto done = std::exchange(completion, nullptr);
        done(std::move(outcome));
    }
    bool finished() const { return !completion; }
};

void MarkdownDocument::flushEditor(std::string reason, Completion completion) {
    std::shared_ptr<EditorView> primary;
    for (const auto& view : windowControllers_) {
        if (view->attached()) {
            primary = view;
            break;
        }
    }

    if (!primary) {
        // No page holds text the mirror lacks, unless the mirror is known to differ from the
        // page it last heard from; that page is gone and cannot resync it.
        auto finish = [weak = weak_from_this(), completion = std::move(completion)] {
            const auto self = weak.lock();
            if (self && self->diverged_)
                completion(DocumentError::flushFailed("diverged"));
            else
                completion(std::nullopt);
        };
        if (assets_->drops.empty())
            finish();
        else
            assets_->drops.notify(std::move(finish));
        return;
    }

    auto call = std::make_shared<PullCall>();
    call->completion = std::move(completion);
    // Not cancelled when the pull ends first: the call's guard makes a late firing harmless.
    services_.scheduler.after(services_.limits.flushTimeout,
                              [call] { call->finish(DocumentError::flushFailed("timeout")); });

    auto pull = [weak = weak_from_this(), primary = std::weak_ptr(primary), reason, call] {
        // Pages are asked even after a time-out, so they still hand over their text.
        if (auto self = weak.lock()) self->pullFrom(primary, reason, call);
    };
    if (assets_->drops.empty())
        pull();
    else
        assets_->drops.notify(std::move(pull));
}

void MarkdownDocument::pullFrom(std::weak_ptr<EditorView> primaryView, const std::string& reason,
                                std::shared_ptr<PullCall> call) {
    const auto primary = primaryView.lock();
    flushOthers(primary.get(), reason, [weak = weak_from_this(), primaryView, reason, call](std::optional<std::string> failure) {
        if (failure) {
            call->finish(DocumentError::flushFailed(*failure));
            return;
        }
        const auto self = weak.lock();
        if (!self) return;
        const auto primary = primaryView.lock();
        if (!primary) {
            self->completePull(call, 0);
            return;
        }
        primary->flush(reason, [weak, primaryView, call](FlushAnswer answer) {
            const auto self = weak.lock();
            if (!self) return;
            if (answer.error) {
                // A page that went away meanwhile has nothing left to hand over.
                const auto primary = primaryView.lock();
                if (primary && primary->attached())
                    call->finish(DocumentError::flushFailed(*answer.error));
                else
                    self->completePull(call, 0);
                return;
            }
            const auto revision = answer.revision;
            if (!revision) {
                call->finish(DocumentError::flushFailed("revision nil > mirror " +
                                                        std::to_string(self->mirror_->revision())));
                return;
            }
            self->completePull(call, *revision);
        });
    });
}

void MarkdownDocument::completePull(std::shared_ptr<PullCall> call, std::uint64_t pageRevision) {
    if (call->finished()) return;
    if (diverged_) {
        // The page was asked to resync; its text is not in the mirror until it has.
        divergenceWaiters_.push_back([weak = weak_from_this(), call, pageRevision] {
            if (auto self = weak.lock()) self->completePull(call, pageRevision);
        });
        return;
    }
    // A mirror ahead of the page's answer got changes sent after it: caught up all the same.
    const auto mirrorRevision = mirror_->revision();
    if (mirrorRevision >= pageRevision)
        call->finish(std::nullopt);
    else
        call->finish(DocumentError::flushFailed("revision " + std::to_string(pageRevision) + " > mirror " +
                                                std::to_string(mirrorRevision)));
}

void MarkdownDocument::flushOthers(const EditorView* than, const std::string& reason,
                                   std::function<void(std::optional<std::string>)> done) {
    std::vector<std::shared_ptr<EditorView>> others;
    for (const auto& view : windowControllers_)
        if (view.get() != than && view->attached()) others.push_back(view);
    if (others.empty()) {
        done(std::nullopt);
        return;
    }

    struct Gathering {
        std::size_t waiting;
        std::optional<std::string> failure;
        std::function<void(std::optional<std::string>)> done;
    };
    auto gathering = std::make_shared<Gathering>(Gathering{others.size(), std::nullopt, std::move(done)});
    for (const auto& view : others) {
        view->flush(reason, [gathering, weakView = std::weak_ptr(view)](FlushAnswer answer) {
            if (answer.error) {
                const auto view = weakView.lock();
                if (view && view->attached()) gathering->failure = "another view: " + *answer.error;
            }
            if (--gathering->waiting == 0) std::exchange(gathering->done, nullptr)(gathering->failure);
        });
    }
}

}  // namespace tovra

// FakeJobHost.hpp - an editor window for the document tools without a page: real documents on
// the default main context, and every request kept until the test answers it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doctools/DocumentCheckSnapshot.hpp"
#include "doctools/JobHost.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace tovra::test {

// Stands in for the editor window: call() only stores the request with its completion, and the
// test later runs that completion through answer(). State such as the current document, open
// documents and root is public, so tests set it directly. The fixture below owns the host with the
// queue, scheduler and clock that real documents need, and its capture helpers pump the main loop
// until a snapshot is delivered.
class FakeJobHost final : public JobHost {
public:
    struct Request {
        std::string kind;
        nlohmann::json payload;
        // Empty once the request has been answered.
        BridgeCaller::Completion done;
    };

    explicit FakeJobHost(const MainQueue& queue) : queue_(queue) {}

    std::shared_ptr<MarkdownDocument> document() const override { return document_; }
    std::int64_t generation() const override { return generation_; }
    bool attached() const override { return true; }
    std::optional<std::filesystem::path> noteSearchRoot() const override { return root_; }
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() const override { return open_; }
    std::map<std::string, bool> markdownFlags() const override { return {{"obsidian", true}}; }
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override {
        requests.push_back({std::string(kind.name()), std::move(payload), std::move(done)});
    }
    const MainQueue& mainQueue() const override { return queue_; }

    /// Answers the request at `index` once.
    void answer(std::size_t index, BridgeResult result) {
        // Taken out of the list before it runs, since a completion may issue a new request and so
        // move the list's elements.
        auto done = std::move(requests.at(index).done);
        ASSERT_TRUE(done) << "answered twice";
        // A moved-from callable need not be empty; clearing it makes the check for a second answer
        // reliable.
        requests.at(index).done = nullptr;
        done(std::move(result));
    }
    // The pointers lead into `requests`, so they hold until another request arrives or the list is
    // cleared.
    std::vector<const Request*> of(const std::string& kind) const {
        std::vector<const Request*> out;
        for (const auto& request : requests)
            if (request.kind == kind) out.push_back(&request);
        return out;
    }

    std::shared_ptr<MarkdownDocument> document_;
    std::int64_t generation_ = 1;
    std::optional<std::filesystem::path> root_;
    std::vector<std::shared_ptr<MarkdownDocument>> open_;
    std::vector<Request> requests;

private:
    // Not owned; the queue must outlive the host.
    const MainQueue& queue_;
};

/// Documents of real files and a fake window over them, on the default main context.
class JobHostTest : public ::testing::Test {
protected:
    std::shared_ptr<MarkdownDocument> open(const std::filesystem::path& file) {
        auto document = MarkdownDocument::open(file, DocumentServices{queue, scheduler, clock, ids});
        host->open_.push_back(document);
        return document;
    }
    /// Opens `file` as the window's document, with the folder as its root.
    std::shared_ptr<MarkdownDocument> current(const std::filesystem::path& file) {
        host->document_ = open(file);
        // A root the test has already set is kept.
        if (!host->root_) host->root_ = notes.path();
        return host->document_;
    }
    /// Replaces the document's text as unsaved edits do.
    static void edit(MarkdownDocument& document, const std::string& text) {
        // The revision is one past the mirror's, so the text counts as newer than what the
        // document holds.
        document.resyncFrom(nullptr, PageText{document.mirror()->revision() + 1, text});
    }

    using Outcome = TovraCore::AsyncResult<DocumentCheckSnapshot>;
    // Runs a capture to its end and hands back the raw outcome, so tests can examine failures and
    // cancellation too.
    Outcome capture(DocumentCheckSnapshot::Options options = {}, GCancellable* cancellable = nullptr) {
        std::optional<Outcome> outcome;
        DocumentCheckSnapshot::capture(host, cancellable, [&](Outcome result) { outcome.emplace(std::move(result)); },
                                       std::move(options));
        // The completion must come from a later turn of the main loop, not from within capture
        // itself.
        EXPECT_FALSE(outcome) << "completed inside the call";
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); })) << "the capture never ended";
        return outcome ? std::move(*outcome) : Outcome(std::make_exception_ptr(std::runtime_error("none")));
    }
    // For tests that expect success: a failed capture is recorded as a test failure and an empty
    // snapshot comes back, so the test body goes on.
    DocumentCheckSnapshot captured(DocumentCheckSnapshot::Options options = {}) {
        auto outcome = capture(std::move(options));
        try {
            return std::move(outcome).get();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the capture failed: " << e.what();
            return {};
        }
    }

    TempDir notes;
    TempDir elsewhere;
    MainQueue queue;
    GLibScheduler scheduler;
    SystemClock clock;
    DocumentIds ids;
    // Declared after the queue it refers to, so the fixture lets go of the host before the queue
    // is destroyed.
    std::shared_ptr<FakeJobHost> host = std::make_shared<FakeJobHost>(queue);
};

}  // namespace tovra::test

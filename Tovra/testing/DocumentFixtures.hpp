// DocumentTestSupport.hpp - real temporary folders, a private main context, a manual clock,
// scripted editor views and a journal over a real folder, for the document tests.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/EditorView.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "storage/Journal.hpp"
#include "TovraCore/RopeMirror.hpp"

#include "testing/ManualMainLoop.hpp"
#include "testing/TempDir.hpp"

namespace tovra::test {

using nlohmann::json;

/// An editor view whose page answers only when the test says so.
class FakeView : public EditorView {
public:
    /// One request, named by the kind the page would receive.
    struct Request {
        std::string kind;
        json payload;
        std::function<void(FlushAnswer)> done = nullptr;     // for "flush"
        std::function<void(ExternalReply)> reply = nullptr;  // for "applyExternal" and "review.*"
    };

    explicit FakeView(std::vector<std::string>* log = nullptr, std::string name = {})
        : log_(log), name_(std::move(name)) {}

    bool attached() const override { return attached_; }
    void flush(const std::string& reason, std::function<void(FlushAnswer)> done) override {
        note({"flush", {{"reason", reason}}, std::move(done)});
    }
    void setReadOnly(bool readOnly) override { note({"doc.readOnly", {{"readOnly", readOnly}}, nullptr}); }
    void remote(const PageDelta& delta, std::function<void()> stale) override {
        stales.push_back(std::move(stale));
        note({"doc.remote", {{"baseRevision", delta.baseRevision}, {"revision", delta.revision}}, nullptr});
    }
    void pull(std::uint64_t revision, const std::string& text, bool reset) override {
        note({"doc.pull", {{"revision", revision}, {"pull", text}, {"reset", reset}}, nullptr});
    }
    bool hasMarkedText() const override { return composing_; }
    void requestExternal(const ExternalRequest& request, std::function<void(ExternalReply)> done) override {
        json payload{{"text", request.text}};
        if (request.base) payload["base"] = *request.base;
        if (request.expectRevision) payload["expectRevision"] = *request.expectRevision;
        if (request.review) payload["review"] = *request.review;
        if (request.modified) payload["modified"] = *request.modified;
        if (request.history) payload["history"] = *request.history;
        note({kindName(request.kind), std::move(payload), nullptr, std::move(done)});
    }
    void reattach(const std::string& mode) override { note({"attach", {{"mode", mode}}, nullptr, nullptr}); }

    /// Answers the oldest unanswered request of `kind` ("applyExternal", "review.merge"...).
    void reply(const std::string& kind, ExternalReply answer) { respond(kind, &Request::reply, std::move(answer)); }
    /// The oldest request of `kind` still waiting for its answer, if any.
    const Request* open(const std::string& kind) const {
        for (const auto& request : requests)
            if (request.kind == kind && (request.done || request.reply)) return &request;
        return nullptr;
    }

    /// Answers the oldest unanswered request of `kind`.
    void answer(const std::string& kind, FlushAnswer reply) { respond(kind, &Request::done, std::move(reply)); }
    std::size_t count(const std::string& kind) const {
        std::size_t n = 0;
        for (const auto& request : requests) n += request.kind == kind;
        return n;
    }

    bool attached_ = true;
    bool composing_ = false;
    std::vector<Request> requests;
    /// What each doc.remote's "stale" answer would run, in order.
    std::vector<std::function<void()>> stales;

private:
    // The kinds as the page hears them: the tests name them so.
    static std::string kindName(ExternalRequest::Kind kind) {
        switch (kind) {
            case ExternalRequest::Kind::apply: return "applyExternal";
            case ExternalRequest::Kind::merge: return "review.merge";
            case ExternalRequest::Kind::conflict: return "review.conflict";
            case ExternalRequest::Kind::update: return "review.update";
        }
        return {};
    }
    template <class Answer>
    void respond(const std::string& kind, std::function<void(Answer)> Request::*slot, Answer answer) {
        for (auto& request : requests) {
            if (request.kind == kind && request.*slot) {
                std::exchange(request.*slot, nullptr)(std::move(answer));
                return;
            }
        }
        ADD_FAILURE() << name_ << " has no open " << kind << " request";
    }
    void note(Request request) {
        if (log_) log_->push_back(name_ + " " + request.kind);
        requests.push_back(std::move(request));
    }

    std::vector<std::string>* log_;
    std::string name_;
};

/// The journal a document talks to: taking reads a real folder, writes and removals are noted.
class RecordingJournal : public Journal {
public:
    struct Write {
        std::optional<std::string> path, base;
        std::string text;
        std::optional<std::string> encoding;
        std::filesystem::path to;
    };

    explicit RecordingJournal(std::filesystem::path dir) : reader(std::move(dir)) {}

    std::optional<Taken> take(const std::string& path, std::span<const std::uint8_t> fileSha) override {
        return reader.take(path, fileSha);
    }
    std::filesystem::path newEntryFile() override {
        return reader.dir() / ("entry-" + std::to_string(++made) + ".json");
    }
    void write(const std::optional<std::string>& path, const std::optional<std::string>& base,
               std::shared_ptr<TovraCore::RopeMirror> snapshot, std::optional<std::string> encoding,
               const std::filesystem::path& to) override {
        writes.push_back({path, base, snapshot->text(), std::move(encoding), to});
    }
    void remove(const std::filesystem::path& file) override { removed.push_back(file); }
    void drain() override { ++drains; }

    JournalFolderReader reader;
    std::vector<Write> writes;
    std::vector<std::filesystem::path> removed;
    int made = 0;
    int drains = 0;
};

/// The services of one test: a private main context, a manual clock and scheduler, a journal
/// over a temporary folder.
class DocumentHarness : public ManualMainLoop {
public:
    DocumentHarness() : journal(journalDir.path()) {}
    ~DocumentHarness() { drain(); }

    DocumentServices services() { return {queue, scheduler, clock, ids, &journal, limits, defaults, nullptr}; }
    std::shared_ptr<MarkdownDocument> untitled() { return MarkdownDocument::create(services()); }
    std::shared_ptr<MarkdownDocument> open(const std::filesystem::path& file) {
        return MarkdownDocument::open(file, services());
    }

    TempDir files;
    TempDir journalDir;
    RecordingJournal journal;
    DocumentIds ids;
    DocumentLimits limits;
    DocumentDefaults defaults;
};

/// A page's delta with one change.
inline PageDelta delta(std::uint64_t base, std::uint64_t revision, std::uint64_t from, std::uint64_t to,
                       const std::string& insert) {
    return {base, revision, {{from, to, insert}}, std::nullopt, std::nullopt};
}

/// The 32-bit hash the page and the mirror share, of `text`.
inline std::uint32_t pageHash(const std::string& text) { return TovraCore::RopeMirror::create(text, 0)->hash(); }

}  // namespace tovra::test

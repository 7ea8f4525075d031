// WatchTestSupport.hpp - documents over real files with a scripted page and a scripted
// conflict alert, for the outside-change tests.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "document/ConflictAlert.hpp"
#include "storage/VersionStore.hpp"
#include "testing/DocumentFixtures.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {

/// Records each question; the test answers it.
class ScriptedAlert : public ConflictAlert {
public:
    struct Asked {
        ConflictQuestion question;
        std::function<void(std::optional<std::size_t>)> answered;
    };
    void ask(MarkdownDocument&, const ConflictQuestion& question,
             std::function<void(std::optional<std::size_t>)> answered) override {
        asked.push_back({question, std::move(answered)});
    }
    void choose(std::optional<std::size_t> button) {
        ASSERT_FALSE(asked.empty());
        ASSERT_TRUE(asked.back().answered) << "already answered";
        std::exchange(asked.back().answered, nullptr)(button);
    }
    std::vector<Asked> asked;
};

inline ExternalReply taken(std::uint64_t revision) {
    ExternalReply reply;
    reply.revision = revision;
    return reply;
}
inline ExternalReply stale() {
    ExternalReply reply;
    reply.stale = true;
    return reply;
}
inline ExternalReply withState(std::string state) {
    ExternalReply reply;
    reply.state = std::move(state);
    return reply;
}
inline ExternalReply withStarted(bool started) {
    ExternalReply reply;
    reply.started = started;
    return reply;
}

class WatchHarness {
public:
    WatchHarness() : versions(versionsDir.path()) { h.limits.stableRead.pause = std::chrono::milliseconds(1); }

    /// Watches run unless `watching` is off; checks go to the document unless `recordChecks`.
    DocumentServices services() {
        auto services = h.services();
        services.versions = &versions;
        services.conflictAlert = &alert;
        services.hooks.presentError = [this](MarkdownDocument&, const SaveFailure& failure) {
            presented.push_back(failure.message());
        };
        if (recordChecks) {
            services.hooks.checkExternal = [this](MarkdownDocument& document, const std::string& trigger) {
                triggers.push_back(trigger);
                checkedAt.push_back(*document.filePath());
            };
        }
        if (!watching) services.hooks.watch = [](MarkdownDocument&) {};
        return services;
    }
    /// The file opened with one attached view.
    std::shared_ptr<MarkdownDocument> open(const std::filesystem::path& file) {
        auto doc = MarkdownDocument::open(file, services());
        doc->addWindowController(view);
        h.drain();
        return doc;
    }
    /// Turns the main context in real time, so inotify's events arrive.
    void pumpFor(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            if (!g_main_context_iteration(h.mainContext(), FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    /// Events first, then the debounce.
    void settle() {
        pumpFor(std::chrono::milliseconds(60));
        h.advance(std::chrono::milliseconds(50));
    }
    /// The page takes `text` as its own edit, as it does before answering applyExternal or a merge.
    std::uint64_t pageTypes(MarkdownDocument& doc, const std::string& text) {
        const auto revision = doc.mirror()->revision();
        doc.applyChanges(delta(revision, revision + 1, 0, doc.mirror()->lenUtf16(), text));
        return revision + 1;
    }
    void flushAnswered(MarkdownDocument& doc) {
        view->answer("flush", FlushAnswer::at(doc.mirror()->revision()));
        h.drain();
    }

    DocumentHarness h;
    TempDir versionsDir;
    VersionStore versions;
    ScriptedAlert alert;
    std::shared_ptr<FakeView> view = std::make_shared<FakeView>();
    std::vector<std::string> presented;
    bool recordChecks = false;
    bool watching = true;
    std::vector<std::string> triggers;
    std::vector<std::filesystem::path> checkedAt;
};

/// Sets the file's modification time to `seconds` after 1970, its bytes untouched.
inline void setModified(const std::filesystem::path& file, long seconds) {
    const struct ::timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

}  // namespace tovra::test

// The folder operations completing on the caller's main context, with and without a token.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "testing/TempDir.hpp"
#include "TovraCore/Async.hpp"
#include "TovraCore/CancelToken.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/Functions.hpp"

using namespace TovraCore;
namespace fs = std::filesystem;

namespace {

using tovra::test::TempDir;

// Starts a call and iterates the thread-default main context until it completes.
template <class T> AsyncResult<T> run(const std::function<void(Completion<T>)>& start) {
    // The completion writes here by reference, so this frame has to stay alive until the result
    // arrives. The optional also tells the loop when to stop.
    std::optional<AsyncResult<T>> got;
    bool timedOut = false;
    // The loop below blocks while nothing happens. This timer both sets the flag and wakes the
    // loop, so a call that never completes fails after 30 seconds instead of hanging the test.
    const guint timeout = g_timeout_add_seconds(
        30, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &timedOut);
    start([&](AsyncResult<T> result) { got.emplace(std::move(result)); });
    while (!got && !timedOut) g_main_context_iteration(nullptr, TRUE);
    // A timer that has fired has already removed itself, and GLib complains about removing an
    // unknown source. One that has not fired must go, because it holds a pointer to a local
    // variable.
    if (!timedOut) g_source_remove(timeout);
    if (!got) throw std::runtime_error("the call did not complete");
    return std::move(*got);
}

// Gives each test a fresh folder of five files, four of which are expected in a listing.
class Async : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"b.md", "a.md", "sub/c.md", "img.png", "Z.md"}) dir_.write(name, "# note\n");
    }
    TempDir dir_;
    // Sorted by byte value, so the capital Z comes before the small letters. The image is missing
    // because listings are expected to leave it out.
    const std::vector<std::string> notes_{"Z.md", "a.md", "b.md", "sub/c.md"};
};

}  // namespace

// The cast null picks the GCancellable form of the function, here with nothing that could cancel
// the call.
TEST_F(Async, ListFilesCompletesOnTheCallersContext) {
    auto result = run<std::vector<std::string>>([&](auto done) {
        listFiles(dir_.path().string(), false, static_cast<GCancellable*>(nullptr), std::move(done));
    });
    EXPECT_EQ(std::move(result).get(), notes_);
}

// Nobody cancels the token here, yet it reads as cancelled once its first call has completed. A
// second call with it therefore ends in a CoreError although the folder is unchanged.
TEST_F(Async, TokenServesOneCall) {
    auto token = CancelToken::create();
    auto first = run<std::vector<std::string>>([&](auto done) { listFiles(dir_.path().string(), false, token, std::move(done)); });
    EXPECT_EQ(std::move(first).get(), notes_);
    EXPECT_TRUE(token->isCancelled());
    auto second = run<std::vector<std::string>>([&](auto done) { listFiles(dir_.path().string(), false, token, std::move(done)); });
    EXPECT_THROW(std::move(second).get(), CoreError);
}

// Cancelling through a token is reported as the core's own Cancelled case, unlike cancelling
// through a GCancellable, which gives TaskCancelled.
TEST_F(Async, CancelledTokenGivesCancelled) {
    auto token = CancelToken::create();
    token->cancel();
    auto result = run<std::vector<std::string>>([&](auto done) { listFiles(dir_.path().string(), false, token, std::move(done)); });
    // Caught by hand because the case inside the error is checked, not just its type.
    try {
        std::move(result).get();
        ADD_FAILURE() << "the listing was not cancelled";
    } catch (const CoreError& e) {
        EXPECT_TRUE(e.is<CoreError::Cancelled>());
    }
}

// The cancellable is already cancelled when the call starts, so the files must not be delivered
// even though the listing itself could succeed.
TEST_F(Async, CancelledCallerGetsTheCancellationError) {
    GCancellable* cancellable = g_cancellable_new();
    g_cancellable_cancel(cancellable);
    auto result = run<std::vector<std::string>>([&](auto done) {
        listFiles(dir_.path().string(), false, cancellable, std::move(done));
    });
    EXPECT_THROW(std::move(result).get(), TaskCancelled);
    g_object_unref(cancellable);
}

// The test's own pointer to the token goes away at the end of the inner block, before the main
// context has been iterated. The listing must still complete with its full result.
TEST_F(Async, TokenOutlivesItsObjectDuringTheCall) {
    std::optional<AsyncResult<std::vector<std::string>>> got;
    {
        auto token = CancelToken::create();
        listFiles(dir_.path().string(), false, token, [&](auto result) { got.emplace(std::move(result)); });
    }
    while (!got) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(std::move(*got).get(), notes_);
}

// Starts 32 listings before iterating the context, so their completions arrive mixed with the
// cancellations below.
TEST_F(Async, ManyCallsAtOnce) {
    constexpr int kCalls = 32;
    int pending = kCalls;
    int correct = 0;
    std::vector<GCancellable*> cancellables;
    for (int i = 0; i < kCalls; ++i) {
        cancellables.push_back(g_cancellable_new());
        listFiles(dir_.path().string(), false, cancellables.back(), [&](auto result) {
            --pending;
            // `ok` is asked first because `get` throws on a failed result, and an exception must
            // not escape into the main loop that runs this callback.
            if (result.ok() && std::move(result).get() == notes_) ++correct;
        });
    }
    // Half of them are cancelled while they run; those end either way, never twice.
    for (int i = 0; i < kCalls; i += 2) g_cancellable_cancel(cancellables[i]);
    while (pending > 0) g_main_context_iteration(nullptr, TRUE);
    // The 16 calls with odd indexes are never cancelled and must all be correct. A cancelled one
    // may still have finished in time, so more than 16 is allowed too.
    EXPECT_GE(correct, kCalls / 2);
    // Released only after the last completion, so each cancellable outlives the call that uses it.
    for (auto* c : cancellables) g_object_unref(c);
}

// An opening parenthesis alone is not a valid regular expression. The refusal must arrive as the
// same CoreError whether the call takes a token or a cancellable.
TEST_F(Async, RefusedQueryFromBothForms) {
    const SearchOptions regex{false, true, 10, 0, false};
    auto withToken = run<SearchResult>([&](auto done) {
        searchFolder(dir_.path().string(), "(", regex, CancelToken::create(), std::move(done));
    });
    auto withoutToken = run<SearchResult>([&](auto done) {
        searchFolder(dir_.path().string(), "(", regex, static_cast<GCancellable*>(nullptr), std::move(done));
    });
    // Loops over pointers, because `get` consumes the result and needs the original object rather
    // than a copy.
    for (auto* result : {&withToken, &withoutToken}) {
        try {
            std::move(*result).get();
            ADD_FAILURE() << "the query was accepted";
        } catch (const CoreError& e) {
            EXPECT_TRUE(e.is<CoreError::InvalidQuery>());
        }
    }
    auto found = run<SearchResult>([&](auto done) {
        searchFolder(dir_.path().string(), "note", SearchOptions{false, false, 10, 0, false},
                     static_cast<GCancellable*>(nullptr), std::move(done));
    });
    // Every file holds the word, the image included, so four shows that the search covers just the
    // files in `notes_`.
    EXPECT_EQ(std::move(found).get().filesWithMatches, 4u);
}

// The same rule as for a listing: a caller cancelled beforehand gets TaskCancelled and no tags.
TEST_F(Async, FolderTagsOfACancelledCaller) {
    GCancellable* cancellable = g_cancellable_new();
    g_cancellable_cancel(cancellable);
    auto result = run<FolderTags>([&](auto done) { folderTags(dir_.path().string(), false, 100, cancellable, std::move(done)); });
    EXPECT_THROW(std::move(result).get(), TaskCancelled);
    g_object_unref(cancellable);
}

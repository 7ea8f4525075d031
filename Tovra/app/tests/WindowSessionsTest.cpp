// WindowSessionsTest.cpp - when the session file is written: held back until the first page has
// painted, then on every change, and always at quit.
#include <gtest/gtest.h>

#include <glib.h>

#include "app/WindowSessions.hpp"
#include "platform/MainQueue.hpp"
#include "testing/TempDir.hpp"

namespace tovra {
namespace {

// Runs everything already posted; nothing here waits for time.
void drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

struct Counted {
    test::TempDir folder;
    MainQueue queue;
    int saves = 0;
    std::filesystem::path file = folder.path() / "session.json";
    WindowSessions sessions{file, queue, WindowSessions::Hooks{.windows = [this] {
                                ++saves;
                                return std::vector<std::shared_ptr<WindowController>>{};
                            }}};
};

TEST(WindowSessions, WritesWaitForTheFirstPaintThenFollowEveryChange) {
    Counted run;
    run.sessions.begin();
    run.sessions.changed();
    drain();
    EXPECT_EQ(run.saves, 0);
    EXPECT_FALSE(std::filesystem::exists(run.file)) << "the last launch's file stays until the first paint";

    run.sessions.painted();
    drain();
    EXPECT_EQ(run.saves, 1);
    EXPECT_TRUE(std::filesystem::exists(run.file));

    // Later pages painting write nothing more; changes are written once per turn.
    run.sessions.painted();
    run.sessions.changed();
    run.sessions.changed();
    drain();
    EXPECT_EQ(run.saves, 2);
}

TEST(WindowSessions, AQuitBeforeTheFirstPaintStillWritesAndIsTheLastWrite) {
    Counted run;
    run.sessions.begin();
    run.sessions.stop();
    EXPECT_EQ(run.saves, 1);
    EXPECT_TRUE(std::filesystem::exists(run.file));
    run.sessions.painted();
    run.sessions.changed();
    drain();
    EXPECT_EQ(run.saves, 1);
}

TEST(WindowSessions, NothingIsWrittenBeforeTheSessionIsKept) {
    Counted run;
    run.sessions.painted();
    run.sessions.changed();
    run.sessions.stop();
    drain();
    EXPECT_EQ(run.saves, 0);
    EXPECT_FALSE(std::filesystem::exists(run.file));
}

}  // namespace
}  // namespace tovra

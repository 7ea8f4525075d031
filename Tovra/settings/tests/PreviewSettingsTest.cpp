// The previewer reads the settings file that the store writes: the same path under the same
// environment, and the Markdown switches the user set (never the registered defaults).
#include <gtest/gtest.h>

#include "PreviewProvider.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "settings/Prefs.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;
using tovra::preview::PreviewProvider;

// Checks PreviewProvider's static functions against Defaults, with the environment pointed at a
// temporary directory. One test compares the two path computations under four states of
// XDG_CONFIG_HOME; the other has a store write some values and, once that store is gone, asks the
// previewer for its flags.
TEST(PreviewSettings, PathIsTheStoresUnderEveryEnvironment) {
    TempDir dir;
    EnvGuard home("HOME", dir.path().string());
    // An absolute path, a relative one, an empty string and an unset variable; HOME stays fixed
    // throughout.
    const std::optional<std::string> values[] = {(dir / "config").string(), std::string("relative/config"),
                                                 std::string(), std::nullopt};
    for (const auto& xdg : values) {
        SCOPED_TRACE(xdg.value_or("(unset)"));
        EnvGuard guard("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(PreviewProvider::settingsPath(), Defaults::standardPath());
    }
}

TEST(PreviewSettings, ReadsTheSwitchesTheStoreWrote) {
    TempDir dir;
    EnvGuard xdg("XDG_CONFIG_HOME", (dir / "config").string());
    {
        ManualClock clock;
        ManualScheduler scheduler{clock};
        // The store ends with this block, before flags() is called, so the previewer cannot lean
        // on a living store.
        Defaults defaults(Defaults::standardPath(), scheduler, Defaults::Options{std::chrono::milliseconds(0), false});
        Prefs::registerDefaults(defaults, TOVRA_TEST_SCHEMA);
        defaults.set("autoLinks", false);
        defaults.set("superscript", true);
        defaults.set("theme", "github");
    }
    // Only the first two switches were set above; the other three are expected as true without it,
    // and the stored theme must not show up among the flags.
    EXPECT_EQ(PreviewProvider::flags(), (preview::Flags{{"autoLinks", false},
                                                        {"superscript", true},
                                                        {"inlineMath", true},
                                                        {"highlight", true},
                                                        {"obsidian", true}}));
}

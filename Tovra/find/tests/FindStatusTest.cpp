// FindStatusTest.cpp - the find bar's status texts and its recent searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "find/FindStatus.hpp"

namespace tovra {
namespace {

// Checks the find status functions on plain values, without a page or a window. Each row of the
// table goes through State::from and then text, so reading the JSON and choosing the words are
// tested together. The second test feeds every returned list into the next call, as the order of
// the recent searches builds up from call to call.
TEST(FindStatus, Texts) {
    using FindStatus::State;
    const struct {
        nlohmann::json state;
        std::string search, out;
    } cases[] = {
        {{{"total", 1000}, {"current", 0}, {"capped", true}}, "a", "1000+ matches"},
        {{{"total", 1000}, {"current", 3}, {"capped", true}}, "a", "3 of 1000+"},
        {{{"total", 4}}, "a", "4 matches"},
        {{{"total", 4}, {"invalid", true}}, "(", "Invalid regular expression"},
        {{{"total", 0}}, "zz", "Not Found"},
        {{{"total", 4}, {"current", 1}}, "", ""},
        {"not a state", "a", "Not Found"},
    };
    // The state is printed on failure, since the rows have no names.
    for (const auto& c : cases) EXPECT_EQ(FindStatus::text(State::from(c.state), c.search), c.out) << c.state.dump();
    EXPECT_TRUE(FindStatus::canReplace(State::from({{"total", 1}}), false));
    // One match is enough to replace, so the read-only flag alone makes the difference here.
    EXPECT_FALSE(FindStatus::canReplace(State::from({{"total", 1}}), true));
    EXPECT_FALSE(FindStatus::canReplace(State::from({{"total", 0}, {"invalid", true}}), false));
}

TEST(FindStatus, RecentsKeepTheLatestEightOnce) {
    std::vector<std::string> recents;
    // Ten searches into eight places: q0 and q1 fall off the end, which leaves q9 first and q2
    // last.
    for (int i = 0; i < 10; ++i) recents = FindStatus::remember(recents, "q" + std::to_string(i));
    ASSERT_EQ(recents.size(), 8u);
    EXPECT_EQ(recents.front(), "q9");
    EXPECT_EQ(recents.back(), "q2");
    // q5 is already in the list, so it moves to the front and the size stays at eight.
    recents = FindStatus::remember(recents, "q5");
    EXPECT_EQ(recents.front(), "q5");
    EXPECT_EQ(std::count(recents.begin(), recents.end(), "q5"), 1);
    EXPECT_EQ(recents.size(), 8u);
    EXPECT_EQ(FindStatus::remember(recents, ""), recents);
}

}  // namespace
}  // namespace tovra

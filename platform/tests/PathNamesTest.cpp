// PathNamesTest.cpp - paths below the home folder written with "~".
#include <gtest/gtest.h>

#include "platform/PathNames.hpp"

using namespace tovra;

// Runs the abbreviation over a table of path, home and expected text. The home folder matches only
// up to a component boundary, so "/home/annex" stays whole under "/home/ann", and an empty home or
// the root leaves the path as it was. The trace names the row that fails.
TEST(PathNames, HomeAbbreviated) {
    struct Case {
        const char* name;
        const char* path;
        const char* home;
        const char* shown;
    } cases[] = {
        {"the home folder", "/home/ann", "/home/ann", "~"},
        {"below it", "/home/ann/Notes/a.md", "/home/ann", "~/Notes/a.md"},
        {"home given with a trailing slash", "/home/ann/a.md", "/home/ann/", "~/a.md"},
        {"a sibling sharing a prefix", "/home/annex/a.md", "/home/ann", "/home/annex/a.md"},
        {"above it", "/home", "/home/ann", "/home"},
        {"elsewhere", "/tmp/a.md", "/home/ann", "/tmp/a.md"},
        {"no home folder", "/home/ann/a.md", "", "/home/ann/a.md"},
        {"the root as home abbreviates nothing", "/etc/hosts", "/", "/etc/hosts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(homeAbbreviated(c.path, c.home), c.shown);
    }
}

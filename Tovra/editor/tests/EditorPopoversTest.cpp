// EditorPopoversTest.cpp - the page's rectangles in the web view at every zoom, and when an open
// form's result still counts, without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "editor/EditorPopovers.hpp"

namespace tovra::test {
namespace {

using nlohmann::json;

// Checks two pure rules behind the editor's popovers. A stored zoom goes through popoverZoom,
// which keeps it between 0.5 and 3, and viewRect then scales the page's JSON rectangle by it,
// fills unusable members with 0 and applies minimum sizes. The second test covers the token that
// ties a form to one attachment of the page.
TEST(EditorPopovers, PageRectanglesInTheView) {
    struct Case {
        const char* what;
        double storedZoom;
        json rect;
        double minWidth;
        ViewRect want;
    };
    const json box = {{"x", 10}, {"y", 20}, {"width", 30}, {"height", 5}};
    // Zoom 0.25, 0 and NaN all act as 0.5, so x 10 becomes 5; zoom 4 acts as 3, so x becomes 30.
    // The minimum applies after scaling: width 0.2 at zoom 2 is 0.4 and is raised to 1. The height
    // is at least 1 even where minWidth is 0.
    const Case cases[] = {
        {"zoom 2", 2, box, 1, {20, 40, 60, 10}},
        {"zoom 1", 1, box, 1, {10, 20, 30, 5}},
        {"below the smallest zoom", 0.25, box, 1, {5, 10, 15, 2.5}},
        {"zoom 0 (absent)", 0, box, 1, {5, 10, 15, 2.5}},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), box, 1, {5, 10, 15, 2.5}},
        {"above the largest zoom", 4, box, 1, {30, 60, 90, 15}},
        {"empty rect, min width 1", 1, json::object(), 1, {0, 0, 1, 1}},
        {"empty rect, min width 0", 1, json::object(), 0, {0, 0, 0, 1}},
        {"not an object", 2, json::array({1, 2}), 1, {0, 0, 1, 1}},
        {"non-numeric members count 0", 2, {{"x", "10"}, {"y", 3}, {"width", nullptr}}, 0, {0, 6, 0, 1}},
        {"a thin rect keeps the minimum width", 2, {{"x", 1}, {"width", 0.2}, {"height", 0.1}}, 1, {2, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(viewRect(c.rect, popoverZoom(c.storedZoom), c.minWidth), c.want);
    }
    // An inset moves every rectangle down.
    EXPECT_EQ(viewRect(box, 1, 1, 52), (ViewRect{10, 72, 30, 5}));
}

TEST(EditorPopovers, FormsCountOnlyForTheirAttachment) {
    // The number must match and the page must still be attached.
    const PopoverToken token{3};
    EXPECT_TRUE(token.current(true, 3));
    EXPECT_FALSE(token.current(true, 4)) << "attached again since the form opened";
    EXPECT_FALSE(token.current(false, 3)) << "detached";
}

}  // namespace
}  // namespace tovra::test

// Tests of template placeholders.
#include <gtest/gtest.h>

#include "daily/templates.hpp"

namespace tovra::core::daily {
namespace {

// Placeholder names match in any case and with white space around them. What follows the first
// colon is the format, so "HH:mm:ss" keeps its own colons.
TEST(FillTemplate, ReplacesPlaceholders) {
    // Friday 7 March 2025, 09:04:05.
    const Moment at{2025, 3, 7, 5, 9, 4, 5, 0};
    const DateNames english{};
    struct Case {
        const char* name;
        const char* text;
        const char* dateFormat;
        const char* timeFormat;
        const char* want;
    };
    // A blank default format means the built-in one, but an explicit empty format, as in
    // "{{date:}}", yields nothing. An inline format is trimmed, so " [W]W " gives "W10", while the
    // given " h A " keeps its spaces and causes the double space in "7 Mar  9 AM ". A closer pairs
    // with the nearest opener before it: "{{a{{date}}" fills only the date and leaves "{{a" as
    // text.
    const Case cases[] = {
        {"defaults", "{{date}} {{ Time }} {{title}}", " ", "", "2025-03-07 09:04 My note"},
        {"given formats", "{{date}} {{time}}", "D MMM", " h A ", "7 Mar  9 AM "},
        {"own format", "{{date:dddd}} {{ DATE : [W]W }}", "", "", "Friday W10"},
        {"format keeps colons", "{{time:HH:mm:ss}}", "", "", "09:04:05"},
        {"empty format", "[{{date:}}]", "", "", "[]"},
        {"kept as written", "{{title:x}} {{}} {{ }} {{unknown}} {{ :x}}", "", "", "{{title:x}} {{}} {{ }} {{unknown}} {{ :x}}"},
        {"title unchanged", "# {{TITLE}}", "", "", "# My note"},
        {"stray closer first", "}} {{date}}", "", "", "}} 2025-03-07"},
        {"innermost opener", "{{a{{date}}", "", "", "{{a2025-03-07"},
        {"triple braces", "{{{date}}}", "", "", "{2025-03-07}"},
        {"no closer", "{{date", "", "", "{{date"},
        {"spans lines", "{{\ndate\n}}", "", "", "2025-03-07"},
        {"unicode space trimmed", "{{\u3000date\u00a0}}", "", "", "2025-03-07"},
        {"literal in format", "{{date:[Week] W}}", "", "", "Week 10"},
        {"empty text", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fill_template(c.text, "My note", c.dateFormat, c.timeFormat, at, english), c.want);
    }
}

TEST(FillTemplate, TitleIsInsertedVerbatim) {
    const Moment at{2025, 3, 7, 5, 9, 4, 5, 0};
    // The title is not scanned again, even when it looks like a placeholder or a token.
    EXPECT_EQ(fill_template("{{title}}", "{{date}} YYYY", "", "", at, {}), "{{date}} YYYY");
}

}  // namespace
}  // namespace tovra::core::daily

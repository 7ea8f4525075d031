// NoteListFormatTest.cpp - date sections by calendar days in a fixed time zone, month names and
// years, row dates and grouped counts.
#include <gtest/gtest.h>

#include "notes/NoteListFormat.hpp"
#include "notes/tests/NotesTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;

// Each case pairs a date with the moment it is seen from, because the section follows local
// calendar days, not elapsed hours. Two minutes apart can be "Yesterday" when midnight lies
// between. Over the clock change, noon on 9 March to 00:30 on 11 March is only 35.5 hours, yet two
// days; with the winter offset kept, now would read as 23:30 on the 10th, one day.
TEST(NoteListFormat, SectionsCountCalendarDaysInTheTimeZone) {
    // New York: UTC-5 in winter, UTC-4 from 10 March 2024.
    NoteListFormat format("en_US", "America/New_York");
    struct Case {
        const char* name;
        FileTime date, now;
        const char* want;
    };
    const Case cases[] = {
        {"23:59 yesterday, now 00:01", utc(2024, 3, 9, 4, 59), utc(2024, 3, 9, 5, 1), "Yesterday"},
        {"00:01 and 23:59 of one day", utc(2024, 3, 8, 5, 1), utc(2024, 3, 9, 4, 59), "Today"},
        {"the future", utc(2025, 1, 1), utc(2024, 6, 1), "Today"},
        {"two days over the clock change", utc(2024, 3, 9, 17), utc(2024, 3, 11, 4, 30), "Previous 7 Days"},
        {"6 days", utc(2024, 6, 9), utc(2024, 6, 15), "Previous 7 Days"},
        {"7 days", utc(2024, 6, 8), utc(2024, 6, 15), "Previous 30 Days"},
        {"29 days", utc(2024, 5, 17), utc(2024, 6, 15), "Previous 30 Days"},
        {"30 days, same year", utc(2024, 5, 16), utc(2024, 6, 15), "May"},
        {"30 days, across New Year", utc(2023, 12, 16), utc(2024, 1, 15), "2023"},
        {"evening in New York is the next day in UTC", utc(2023, 1, 1, 3), utc(2024, 1, 15), "2022"},
        {"no date", kDistantPast, utc(2024, 1, 15), "Older"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format.section(c.date, c.now), c.want);
    }
    EXPECT_EQ(format.section(utc(2024, 2, 10), utc(2024, 6, 15)), "February");
    EXPECT_EQ(format.section(utc(2024, 2, 20), utc(2024, 6, 15)), "February") << "the month's name, remembered";
}

TEST(NoteListFormat, MonthNamesAndNumbersFollowTheLocale) {
    NoteListFormat german("de_DE", "Europe/Berlin");
    // More than 30 days back within the same year, so the section is a month name, here in the
    // format's own language.
    EXPECT_EQ(german.section(utc(2024, 3, 10), utc(2024, 6, 15)), "März");
    EXPECT_EQ(german.number(20000), "20.000");
    NoteListFormat american("en_US", "America/New_York");
    EXPECT_EQ(american.number(20000), "20,000");
    EXPECT_EQ(american.section(utc(1999, 3, 10), utc(2024, 6, 15)), "1999") << "a year without grouping";
}

TEST(NoteListFormat, RowDates) {
    NoteListFormat format("en_US", "America/New_York");
    EXPECT_TRUE(format.sameDay(utc(2024, 3, 9, 5, 1), utc(2024, 3, 10, 4, 59)));
    EXPECT_FALSE(format.sameDay(utc(2024, 3, 9, 4, 59), utc(2024, 3, 9, 5, 1)));
    // 19:05 UTC is 14:05 in New York, as summer time starts the day after. The expected text has a
    // narrow no-break space before PM, which an ordinary space would not match.
    EXPECT_EQ(format.time(utc(2024, 3, 9, 19, 5)), "2:05\u202fPM");
    EXPECT_EQ(format.day(utc(2020, 3, 9)), "3/9/20");
    // day() takes no current time, so this check has to start from the real clock instead of a
    // fixed date. The cast brings the clock's value to the precision of FileTime.
    const auto now = std::chrono::time_point_cast<FileTime::duration>(std::chrono::system_clock::now());
    EXPECT_EQ(format.day(now), "Today") << "the days next to today read as words";
}

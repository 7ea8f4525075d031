// Tests of Moment-style date formatting: English output against Moment.js itself, then the
// scanner's literals and escapes, clamping, offsets, week rules and localised names.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "daily/moment_format.hpp"

namespace tovra::core::daily {
namespace {

// Checks format_moment by building moments, formatting them and comparing the text, first against
// a table read from disk and then against cases written out here. Most tests pass rows to
// expect_cases, which formats each one with a shared set of names. This default-constructed
// DateNames selects English output, while localised() builds a German set whose week rule and
// language can be varied. Several tests take a valid date from on() and then overwrite a field,
// because the formatter must also cope with values no calendar date has.
const DateNames kEnglish{};

// A moment on a real calendar date, with the weekday that date has.
Moment on(int y, unsigned m, unsigned d, unsigned hour = 0, unsigned minute = 0, unsigned second = 0,
          int offset = 0) {
    // The date must be a real one within the range of std::chrono::year, since the weekday is
    // computed from it. Sunday encodes as 0, so 2021-03-07 gets weekday 0. A field changed
    // afterwards does not update the weekday.
    const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
    const std::chrono::weekday wd{std::chrono::sys_days(ymd)};
    return Moment{static_cast<std::uint32_t>(y), m, d, wd.c_encoding(), hour, minute, second, offset};
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // On the last piece end is npos, so the count is huge and substr stops at the end of the
        // text. Empty pieces are kept: "a~~b" gives three, and empty text gives one. The column
        // and token counts checked below depend on this.
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// The expected outputs were written by core/tests/daily/make_expected.js running Moment.js.
TEST(FormatMoment, MatchesMomentJsInEnglish) {
    const char* root = std::getenv("TOVRA_SOURCE_DIR");
    ASSERT_NE(root, nullptr) << "TOVRA_SOURCE_DIR is not set";
    std::ifstream file(std::string(root) + "/core/tests/daily/moment_expected.txt");
    ASSERT_TRUE(file) << "missing moment_expected.txt";

    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    const std::vector<std::string> header = split(line, '\t');
    ASSERT_EQ(header.size(), 2u);
    // The second header column is itself a format string, with all tokens joined by "~". The
    // formatter copies "~" through unchanged, so one call can cover the whole list and its output
    // can be split again.
    const std::string allTokens = header[1];
    const std::vector<std::string> tokens = split(allTokens, '~');

    int checked = 0;
    while (std::getline(file, line)) {
        // A row holds the moment's fields, a format and the expected text, separated by tabs. An
        // expected text that is empty still counts as a column because split keeps it.
        const std::vector<std::string> columns = split(line, '\t');
        ASSERT_EQ(columns.size(), 3u) << line;
        std::istringstream fields(columns[0]);
        Moment at;
        // The weekday comes from the row rather than from the date, so the field order here must
        // match the file.
        fields >> at.year >> at.month >> at.day >> at.weekday >> at.hour >> at.minute >> at.second >>
            at.utcOffsetMinutes;
        SCOPED_TRACE(columns[0]);
        // A star stands for the header's token list, with the expected texts joined in the same
        // way.
        if (columns[1] == "*") {
            const std::vector<std::string> got = split(format_moment(allTokens, at, kEnglish), '~');
            const std::vector<std::string> want = split(columns[2], '~');
            // Both sizes must match before the loop indexes the two lists in step with tokens.
            ASSERT_EQ(got.size(), tokens.size());
            ASSERT_EQ(want.size(), tokens.size());
            for (std::size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(got[i], want[i]) << "token " << tokens[i];
        } else {
            EXPECT_EQ(format_moment(columns[1], at, kEnglish), columns[2]) << "format " << columns[1];
        }
        ++checked;
    }
    // Guards against a truncated table, which would otherwise pass with few or no comparisons.
    EXPECT_GT(checked, 200);
}

struct Case {
    const char* format;
    Moment at;
    const char* want;
};

// Mismatches are reported with EXPECT, so the remaining rows still run, and the trace names the
// format that failed.
void expect_cases(std::initializer_list<Case> cases, const DateNames& names = kEnglish) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(format_moment(c.format, c.at, names), c.want);
    }
}

// A bracketed literal runs to the last "]" before another "[" opens. In "[a]b]c" the literal is
// therefore a]b, followed by c, while "[a][b]" is two literals. In "[[x]" the first bracket cannot
// open a literal and is printed as it stands. A backslash protects the whole token after it, so
// "\\YYYY" prints four letters, but before "[" it protects just the bracket and YYYY is still
// replaced.
TEST(FormatMoment, LiteralsAndEscapes) {
    const Moment at = on(2021, 3, 7, 14, 5, 9);
    expect_cases({
        {"", at, ""},
        {"[Today is] dddd", at, "Today is Sunday"},
        {"[a]b]c", at, "a]bc"},
        {"[a][b]", at, "ab"},
        {"[[x]", at, "[x"},
        {"[YYYY", at, "[2021"},          // no closing bracket: "[" is a plain character
        {"[]YYYY", at, "2021"},
        {"\\YYYY-MM", at, "YYYY-03"},
        {"\\[YYYY]", at, "[2021]"},
        {"\\q\\Y", at, "qY"},
        {"YYYY\\", at, "2021"},          // a trailing backslash produces nothing
        {"\\\\", at, "\\"},
        {"\\é D", at, "é 7"},            // an escaped multi-byte character is copied whole
        {"YYYYY", at, "20212021"},       // "YYYY" then "Y": there is no five-letter token
        {"N y z", at, "N y z"},
        {"[Déjà] MMMM · 日", at, "Déjà March · 日"},
    });
}

// Months 0 and 13 are expected to act as 1 and 12 in every token, including the day of the year
// and the Unix time.
TEST(FormatMoment, ClampsMonthAndReducesWeekday) {
    Moment low = on(2021, 1, 15, 0, 0, 0);
    low.month = 0;
    Moment high = on(2021, 12, 15, 0, 0, 0);
    high.month = 13;
    Moment ninth = on(2021, 1, 1);
    // 2021-01-01 is a Friday, yet 9 must print as Tuesday (9 mod 7 = 2). The formatter uses the
    // weekday it is given and does not work it out from the date.
    ninth.weekday = 9;
    expect_cases({
        {"M MMMM Q DDD X", low, "1 January 1 15 1610668800"},
        {"M MMMM Q DDD X", high, "12 December 4 349 1639526400"},
        {"dddd d E", ninth, "Tuesday 2 2"},
    });
    // A day outside the month counts on from its first day.
    Moment day0 = on(2021, 3, 1);
    // D prints the raw number while DDD and X count from the month's start. Day 0 of March is day
    // 31 + 28 + 0 = 59 of the year, 28 February; day 40 of January lands on 9 February.
    day0.day = 0;
    Moment day40 = on(2021, 1, 1);
    day40.day = 40;
    expect_cases({{"D DDD X", day0, "0 59 1614470400"}, {"D DDD X", day40, "40 40 1612828800"}});
}

// The fields are local time, so the offset is subtracted to reach Unix time: midnight on
// 1970-01-01 at +60 minutes is -3600 seconds. An offset of 845 minutes is 14 hours and 5 minutes,
// and a negative one keeps its sign in front of both parts.
TEST(FormatMoment, OffsetsAndUnixTime) {
    expect_cases({
        {"X x Z ZZ", on(1970, 1, 1), "0 0 +00:00 +0000"},
        {"X x Z ZZ", on(1970, 1, 1, 0, 0, 0, 60), "-3600 -3600000 +01:00 +0100"},
        {"Z ZZ", on(2021, 6, 1, 0, 0, 0, -330), "-05:30 -0530"},
        {"Z ZZ", on(2021, 6, 1, 0, 0, 0, 845), "+14:05 +1405"},
        {"X x", on(1969, 12, 31, 23, 59, 59), "-1 -1000"},
    });
    // The milliseconds of the largest year need more than 64 signed bits.
    Moment far = on(2021, 12, 31, 23, 59, 59, -720);
    // Set after on() because std::chrono::year cannot hold this value. The weekday stays that of
    // 2021, which the tokens used here do not print.
    far.year = 4294967295u;
    const std::string seconds = format_moment("X", far, kEnglish);
    EXPECT_EQ(seconds, "135536014634327999");
    // Milliseconds are checked by appending three zeros to the seconds as text, so the test needs
    // no wider integer type.
    EXPECT_EQ(format_moment("x", far, kEnglish), seconds + "000");
    EXPECT_EQ(format_moment("YYYY YY", far, kEnglish), "4294967295 95");
}

// Midnight tells the hour tokens apart: it is 12 for h, 24 for k and 0 for H. Year 987 shows that
// YYYY pads to four digits and Y does not.
TEST(FormatMoment, HoursAndYears) {
    Moment y987 = on(2021, 1, 1);
    y987.year = 987;
    expect_cases({
        {"h hh k kk A a H", on(2021, 1, 1, 0), "12 12 24 24 AM am 0"},
        {"h hh k kk A a H", on(2021, 1, 1, 12), "12 12 12 12 PM pm 12"},
        {"h k A", on(2021, 1, 1, 23), "11 23 PM"},
        {"YYYY YY Y", y987, "0987 87 987"},
        {"S SS SSS", on(2021, 1, 1), "0 00 000"},
    });
}

// 2021-01-01 is a Friday. By ISO rules its week belongs to 2020 as week 53, since week 1 needs
// four days in the new year; by the English rule the week holding 1 January is week 1. For the
// same reason Monday 2024-12-30 is already in ISO week 1 of 2025.
TEST(FormatMoment, WeekRulesAcrossYearEnds) {
    expect_cases({
        {"W GGGG w gggg E e", on(2021, 1, 1), "53 2020 1 2021 5 5"},
        {"W GGGG", on(2024, 12, 30), "1 2025"},
        {"w gggg", on(2020, 12, 31), "1 2021"},
        {"d E", on(2021, 3, 7), "0 7"},
    });
    // The last argument is 7 plus the first weekday minus the days week 1 needs in the new year: 7
    // + 1 - 4 = 4 for ISO, and 7 + 0 - 1 = 6 for the English rule used below.
    EXPECT_EQ(weeks_in_year(2020, 1, 7 + 1 - 4), 53);
    EXPECT_EQ(weeks_in_year(2021, 1, 7 + 1 - 4), 52);
    EXPECT_EQ(weeks_in_year(2021, 0, 6), 52);
    EXPECT_EQ(weeks_in_year(2016, 0, 6), 53);
}

DateNames localised(std::vector<std::string> months, std::uint32_t firstWeekday = 1,
                    std::uint32_t minDays = 4, std::string language = "de") {
    DateNames names;
    names.months = std::move(months);
    // The star marks the standalone form, so the output shows which of the two month lists was
    // used.
    names.monthsStandalone = {"Januar*", "Februar*", "März*",     "April*",   "Mai*",      "Juni*",
                              "Juli*",   "August*",  "September*", "Oktober*", "November*", "Dezember*"};
    names.monthsShort = {"Jan.", "Feb.", "März", "Apr.", "Mai", "Juni", "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Dez."};
    names.weekdays = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    names.weekdaysShort = {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
    names.weekdaysMin = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    names.firstWeekday = firstWeekday;
    names.minDaysInFirstWeek = minDays;
    names.language = std::move(language);
    return names;
}

const std::vector<std::string> kGerman = {"Januar", "Februar", "März",     "April",   "Mai",      "Juni",
                                          "Juli",   "August",  "September", "Oktober", "November", "Dezember"};

// The plain month name is expected when D, Do or DD comes before MMMM with just a space, or a
// period and a space, between them. A comma in between, or a month that comes first, gives the
// starred standalone name. LL and LLLL stay English even with German names.
TEST(FormatMoment, LocalisedMonthFormFollowsWhatPrecedesIt) {
    const DateNames names = localised(kGerman);
    const Moment at = on(2021, 3, 1, 9);
    expect_cases(
        {
            {"D. MMMM YYYY", at, "1. März 2021"},
            {"D MMMM", at, "1 März"},
            {"Do MMMM", at, "1. März"},
            {"DD. MMMM", at, "01. März"},
            {"[D] MMMM", at, "D März"},  // the format's characters count, literal or not
            {"MMMM YYYY", at, "März* 2021"},
            {"MMMM D", at, "März* 1"},
            {"dddd, MMMM", at, "Montag, März*"},
            {"Do, MMMM", at, "1., März*"},
            {"MMM ddd dd dddd", at, "März Mo. Mo Montag"},
            {"LL", at, "March 1, 2021"},
            {"LLLL", at, "Monday, March 1, 2021 9:00 AM"},
        },
        names);

    DateNames noShort = names;
    noShort.monthsShort.clear();
    // One entry is left, for Sunday, so Monday's index 1 has no name. A missing short name prints
    // as nothing, and the complete long lists keep the output German.
    noShort.weekdaysMin.resize(1);
    expect_cases({{"[<]MMM[>] D. MMMM [<]dd[>]", at, "<> 1. März <>"}}, noShort);
}

// One missing month or weekday switches everything to English together: names, ordinals, week
// number, week year and first weekday. The last check uses the same format with complete lists to
// show that each of these would otherwise differ.
TEST(FormatMoment, IncompleteNamesMeanEnglish) {
    const Moment at = on(2021, 1, 3);  // a Sunday: week 2 in English, week 53 of 2020 by ISO rules
    DateNames eleven = localised(kGerman);
    eleven.months.pop_back();
    DateNames six = localised(kGerman);
    six.weekdays.pop_back();
    for (const DateNames& names : {eleven, six}) {
        expect_cases({{"MMMM dddd Do w gggg e", at, "January Sunday 3rd 2 2021 0"}}, names);
    }
    expect_cases({{"MMMM dddd Do w gggg e", at, "Januar* Sonntag 3. 53 2020 6"}}, localised(kGerman));
}

// With Monday first and four days in week 1 the locale week is the ISO week, on every day.
TEST(FormatMoment, LocaleWeekRuleMatchesIsoRuleForMondayAndFour) {
    const DateNames iso = localised(kGerman, 1, 4);
    // 7 reduces to Sunday (7 mod 7 = 0), and a minimum of 0 days is raised to 1.
    const DateNames clampedLow = localised(kGerman, 7, 0);   // Sunday, 1 day: the English rule
    // 8 reduces to Monday, and 9 days is lowered to 7, which must match mondaySeven.
    const DateNames clampedHigh = localised(kGerman, 8, 9);  // Monday, 7 days
    const DateNames mondaySeven = localised(kGerman, 1, 7);
    // Over this span 1 January falls on every weekday, and leap years are included, so the
    // different ways a year can begin are covered.
    for (std::chrono::sys_days day = std::chrono::sys_days(std::chrono::year(2014) / 12 / 20);
         day <= std::chrono::sys_days(std::chrono::year(2027) / 1 / 10); day += std::chrono::days(1)) {
        const std::chrono::year_month_day ymd(day);
        const Moment at = on(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
        SCOPED_TRACE(format_moment("YYYY-MM-DD", at, kEnglish));
        EXPECT_EQ(format_moment("w gggg", at, iso), format_moment("W GGGG", at, kEnglish));
        // Counts days from Monday: Sunday is (0 + 6) mod 7 = 6 and Monday is 0.
        EXPECT_EQ(format_moment("e", at, iso), std::to_string((at.weekday + 6) % 7));
        EXPECT_EQ(format_moment("w gggg", at, clampedLow), format_moment("w gggg", at, kEnglish));
        EXPECT_EQ(format_moment("w gggg", at, clampedHigh), format_moment("w gggg", at, mondaySeven));
    }
}

// The last two digits decide before the last one does: 11, 12, 13 and 111 take "th", although 21
// and 101 take "st".
TEST(FormatMoment, EnglishOrdinals) {
    const std::pair<unsigned, const char*> cases[] = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"},  {12, "12th"},
        {13, "13th"}, {21, "21st"}, {22, "22nd"}, {101, "101st"}, {111, "111th"}, {0, "0th"},
    };
    for (const auto& [day, want] : cases) {
        Moment at = on(2021, 1, 1);
        // Overwritten because on() cannot build a date with day 0 or 101.
        at.day = day;
        EXPECT_EQ(format_moment("Do", at, kEnglish), want) << day;
    }
}

// The suffix can depend on the token as well as on the number. French writes 2 for the day of the
// month but 2e for the day of the year, and 1er for a day but 1re for a week; Russian weeks end
// differently from its days. Chinese and Korean add a unit to months and weeks, while Japanese
// leaves both bare. An unknown language such as xx gets a period, and so does pt-BR although pt
// has its own suffix, so the tag is not shortened to its first part.
TEST(FormatMoment, LocalisedOrdinals) {
    struct OrdinalCase {
        const char* language;
        const char* format;
        Moment at;
        const char* want;
    };
    const Moment first = on(2021, 1, 1);     // Friday, ISO week 53, locale week 53 (Monday rule)
    const Moment second = on(2021, 1, 2);    // Saturday
    const Moment eighth = on(2021, 1, 8);    // ISO week 1
    const Moment twentieth = on(2021, 1, 20);
    const Moment eleventh = on(2021, 1, 11);
    const Moment twelfth = on(2021, 1, 12);
    const Moment february = on(2021, 2, 1);
    const OrdinalCase cases[] = {
        {"de", "Do DDDo Mo", first, "1. 1. 1."},
        {"pt-BR", "Do", first, "1."},
        {"", "Do", first, "1."},
        {"fr", "Do|DDDo|do|Mo|Qo|wo", first, "1er|1er|5e|1er|1er|53e"},
        {"fr", "Do|DDDo|Wo", second, "2|2e|53e"},
        {"fr", "wo", on(2021, 1, 4), "1re"},
        {"es", "Do|DDDo|do|Mo|Qo|wo", first, "1º|1º|5º|1º|1º|53º"},
        {"pt", "Do", second, "2º"},
        {"it", "Wo", eighth, "1º"},
        {"nl", "Do|DDDo|do|Mo|wo", first, "1ste|1ste|5de|1ste|53ste"},
        {"nl", "Do DDDo", second, "2de 2de"},
        {"nl", "Do", eighth, "8ste"},
        {"nl", "Do", eleventh, "11de"},
        {"nl", "Do", twentieth, "20ste"},
        {"ru", "Do|DDDo|do|Mo|Qo|wo|Wo", first, "1-го|1-й|5-й|1-й|1-й|53-я|53-я"},
        {"uk", "Do|DDDo|Mo|wo", first, "1-го|1-й|1-й|53-й"},
        {"sv", "Do|DDDo|Mo", first, "1:a|1:a|1:a"},
        {"sv", "Do", second, "2:a"},
        {"sv", "Do", on(2021, 1, 3), "3:e"},
        {"sv", "Do", eleventh, "11:e"},
        {"sv", "Do", twelfth, "12:e"},
        {"sv", "Do", on(2021, 1, 22), "22:a"},
        {"ja", "Do|DDDo|do|Mo|Qo|wo", first, "1日|1日|5日|1|1|53"},
        {"zh", "Do|DDDo|do|Mo|Qo|wo|Wo", february, "1日|32日|1日|2月|1|5周|5周"},
        {"ko", "Do|DDDo|do|Mo|Qo|wo", february, "1일|32일|1일|2월|1|5주"},
        {"xx", "Do Mo", first, "1. 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.format);
        // Monday and four days are fixed here, so wo and Wo number the weeks alike and differences
        // between rows come from the language, token and date.
        EXPECT_EQ(format_moment(c.format, c.at, localised(kGerman, 1, 4, c.language)), c.want);
    }
}

}  // namespace
}  // namespace tovra::core::daily

// DailyNote+Dates.cpp - the moment from GLib's local time zone and the date names from ICU's
// locale data, as other desktop programs name days and months.
#include <glib.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>

#include <cstdlib>

#include "folders/DailyNote.hpp"
#include "platform/CHandle.hpp"

namespace tovra::DailyNote {

namespace {

using DateTime = CHandle<GDateTime, g_date_time_unref>;

// Converts GLib's broken-down time for both now and momentAt. A null time gives a moment of zeros.
// Weekdays come out as Sunday 0 to Saturday 6, and the offset from UTC is in minutes and keeps its
// sign, so five hours behind is -300.
TovraCore::Moment momentOf(GDateTime* time) {
    if (!time) return {0, 0, 0, 0, 0, 0, 0, 0};
    const auto part = [](int value) { return static_cast<std::uint32_t>(value < 0 ? 0 : value); };
    return {part(g_date_time_get_year(time)),
            part(g_date_time_get_month(time)),
            part(g_date_time_get_day_of_month(time)),
            part(g_date_time_get_day_of_week(time) % 7),  // GLib counts Monday 1 to Sunday 7
            part(g_date_time_get_hour(time)),
            part(g_date_time_get_minute(time)),
            part(g_date_time_get_second(time)),
            static_cast<std::int32_t>(g_date_time_get_utc_offset(time) / G_TIME_SPAN_MINUTE)};
}

// Copies ICU's strings to UTF-8, starting at index `first` for lists whose beginning is unused.
std::vector<std::string> texts(const icu::UnicodeString* items, std::int32_t count, std::int32_t first = 0,
                               bool trimDots = false) {
    std::vector<std::string> out;
    for (std::int32_t i = first; i < count; ++i) {
        std::string text;
        items[i].toUTF8String(text);
        if (trimDots) {
            // Only dots at the ends go: "janv." has its last other character at index 3, so four
            // characters stay, "janv". A text of dots alone becomes empty.
            const auto start = text.find_first_not_of('.');
            text = start == std::string::npos ? std::string() : text.substr(start, text.find_last_not_of('.') - start + 1);
        }
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace

TovraCore::Moment now() {
    const DateTime time(g_date_time_new_now_local());
    return momentOf(time.get());
}

TovraCore::Moment momentAt(std::int64_t unixSeconds) {
    // GLib returns null for a time outside its range, which momentOf turns into zeros.
    const DateTime time(g_date_time_new_from_unix_local(unixSeconds));
    return momentOf(time.get());
}

std::string timeLanguage() {
    std::string locale;
    // The order in which POSIX ranks these variables; one set to an empty text counts as not set.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value) {
            locale = value;
            break;
        }
    }
    // "de_AT.UTF-8" is cut at the underscore to "de". With no variable set the text is empty, and
    // English is used.
    const auto language = locale.substr(0, locale.find_first_of("_.@-"));
    if (language.empty() || language == "C" || language == "POSIX") return "en";
    std::string lower;
    // Lowers ASCII letters by hand, so the result does not depend on the process's own locale.
    for (const char c : language) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

TovraCore::DateNames names() { return names(timeLanguage()); }

TovraCore::DateNames names(std::string_view language) {
    // English needs no ICU data: the name lists stay empty, and the week starts on Sunday with at
    // least one day in its first week.
    if (language.empty() || language == "en") return {{}, {}, {}, {}, {}, {}, 0, 1, "en"};
    // The language alone, as the calendar's rules for it are wanted, not a region's.
    const icu::Locale locale(std::string(language).c_str());
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    icu::GregorianCalendar calendar(locale, status);
    // ICU calls do nothing once the status holds a failure, so one check covers both objects. On
    // failure the English week rules stand in, under the requested language.
    if (U_FAILURE(status)) return {{}, {}, {}, {}, {}, {}, 0, 1, std::string(language)};
    using Symbols = icu::DateFormatSymbols;
    // The count is set by the getter, so it is called before the list is read.
    const auto months = [&](Symbols::DtContextType context, Symbols::DtWidthType width, bool trimDots = false) {
        std::int32_t count = 0;
        const auto* items = symbols.getMonths(count, context, width);
        return texts(items, count, 0, trimDots);
    };
    // ICU's weekday lists start at index 1, Sunday.
    const auto weekdays = [&](Symbols::DtWidthType width, bool trimDots = false) {
        std::int32_t count = 0;
        const auto* items = symbols.getWeekdays(count, Symbols::FORMAT, width);
        // The count includes the unused index 0, so a count of 8 gives seven names, Sunday first.
        return texts(items, count, 1, trimDots);
    };
    TovraCore::DateNames names{};
    names.months = months(Symbols::FORMAT, Symbols::WIDE);
    names.monthsStandalone = months(Symbols::STANDALONE, Symbols::WIDE);
    // Abbreviated months use the standalone form and, like the abbreviated weekdays, lose the dots
    // some languages put after them.
    names.monthsShort = months(Symbols::STANDALONE, Symbols::ABBREVIATED, true);
    names.weekdays = weekdays(Symbols::WIDE);
    names.weekdaysShort = weekdays(Symbols::ABBREVIATED, true);
    // The short width is what the pattern "EEEEEE" formats.
    names.weekdaysMin = weekdays(Symbols::SHORT);
    // ICU numbers Sunday 1, so subtracting 1 gives the numbering momentOf uses: a week starting on
    // Monday is 2 in ICU and 1 here.
    names.firstWeekday = static_cast<std::uint32_t>(calendar.getFirstDayOfWeek(status) - 1);
    names.minDaysInFirstWeek = calendar.getMinimalDaysInFirstWeek();
    names.language = std::string(language);
    return names;
}

}  // namespace tovra::DailyNote

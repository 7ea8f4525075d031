// NoteListFormat.cpp - ICU calendars and formats. Days are counted between the starts of the two
// calendar days in the time zone, so a daylight-saving change or a late evening never shifts a
// note into another section.
#include "notes/NoteListFormat.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <vector>

#include "notes/NoteList.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

UDate udate(FileTime time) {
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

struct NoteListFormat::Impl {
    icu::Locale locale;
    std::unique_ptr<icu::TimeZone> zone;
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::DateFormat> month;  // "LLLL": the month's name standing alone
    std::unique_ptr<icu::DateFormat> time;
    std::unique_ptr<icu::DateFormat> day;
    std::map<int, std::string> monthNames;

    // The starts of the sections for one `now`: a render asks for thousands of dates with the
    // same now, and ICU's day arithmetic per date would cost more than the listing.
    struct Bounds {
        UDate now = 0;
        bool valid = false;
        UDate today = 0, yesterday = 0, week = 0, month = 0;
        std::vector<UDate> monthStarts;  // of the year of now; [0] is the year's start
    } bounds;

    std::unique_ptr<icu::DateFormat> skeleton(const char* pattern) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> format(
            icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(pattern), locale, status));
        if (U_FAILURE(status)) return nullptr;
        if (format) format->setTimeZone(*zone);
        return format;
    }

    // The start of the day `days` days before the day of `start` (itself a day's start).
    UDate daysBefore(UDate start, int days) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(start, status);
        calendar->add(UCAL_DATE, -days, status);
        startOfDay(calendar->getTime(status));
        return calendar->getTime(status);
    }
    const Bounds& boundsFor(UDate now) {
        if (bounds.valid && bounds.now == now) return bounds;
        UErrorCode status = U_ZERO_ERROR;
        Bounds b;
        b.now = now;
        b.valid = true;
        startOfDay(now);
        b.today = calendar->getTime(status);
        b.yesterday = daysBefore(b.today, 1);
        b.week = daysBefore(b.today, 6);
        b.month = daysBefore(b.today, 29);
        calendar->setTime(now, status);
        const int months = calendar->getActualMaximum(UCAL_MONTH, status) + 1;
        for (int m = 0; m < months; ++m) {
            calendar->setTime(now, status);
            calendar->set(UCAL_MONTH, m);
            calendar->set(UCAL_DATE, 1);
            startOfDay(calendar->getTime(status));
            b.monthStarts.push_back(calendar->getTime(status));
        }
        bounds = std::move(b);
        return bounds;
    }

    // The calendar set to the start of the day of `time`.
    void startOfDay(UDate time) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(time, status);
        calendar->set(UCAL_HOUR_OF_DAY, 0);
        calendar->set(UCAL_MINUTE, 0);
        calendar->set(UCAL_SECOND, 0);
        calendar->set(UCAL_MILLISECOND, 0);
    }
    int field(UDate time, UCalendarDateFields which) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(time, status);
        const int value = calendar->get(which, status);
        return U_SUCCESS(status) ? value : 0;
    }
};

NoteListFormat::NoteListFormat(const std::string& locale, const std::string& timeZone)
    : impl_(std::make_unique<Impl>()) {
    auto& d = *impl_;
    d.locale = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    d.zone.reset(timeZone.empty() ? icu::TimeZone::createDefault()
                                  : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    UErrorCode status = U_ZERO_ERROR;
    d.calendar.reset(icu::Calendar::createInstance(*d.zone, d.locale, status));
    if (U_FAILURE(status) || !d.calendar) {
        status = U_ZERO_ERROR;
        d.calendar.reset(icu::Calendar::createInstance(*d.zone, icu::Locale::getRoot(), status));
    }
    d.month = d.skeleton("LLLL");
    d.time = d.skeleton("jm");
    d.day.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShortRelative, d.locale));
    if (d.day) {
        d.day->setTimeZone(*d.zone);
        // A label of its own: "Yesterday", not "yesterday".
        status = U_ZERO_ERROR;
        d.day->setContext(UDISPCTX_CAPITALIZATION_FOR_STANDALONE, status);
    }
}

NoteListFormat::~NoteListFormat() = default;

std::string NoteListFormat::section(FileTime date, FileTime now) {
    auto& d = *impl_;
    if (date == kDistantPast) return Localization::title("Older");
    if (!d.calendar) return Localization::title("Today");
    const UDate when = udate(date);
    const auto& b = d.boundsFor(udate(now));
    // Calendar days between the starts of the two days: 0 or less, 1, up to 6, up to 29.
    if (when >= b.today) return Localization::title("Today");
    if (when >= b.yesterday) return Localization::title("Yesterday");
    if (when >= b.week) return Localization::title("Previous 7 Days");
    if (when >= b.month) return Localization::title("Previous 30 Days");
    if (b.monthStarts.empty() || when < b.monthStarts.front()) return std::to_string(d.field(when, UCAL_YEAR));
    // Within the year of now: the month's name, formatted once per month.
    const auto after = std::upper_bound(b.monthStarts.begin(), b.monthStarts.end(), when);
    const int month = static_cast<int>(after - b.monthStarts.begin());
    if (const auto known = d.monthNames.find(month); known != d.monthNames.end()) return known->second;
    icu::UnicodeString name;
    if (d.month) d.month->format(when, name);
    return d.monthNames[month] = utf8(name);
}

bool NoteListFormat::sameDay(FileTime a, FileTime b) const {
    if (a == kDistantPast || b == kDistantPast) return a == b;
    auto& d = *impl_;
    if (!d.calendar) return false;
    UErrorCode status = U_ZERO_ERROR;
    d.startOfDay(udate(a));
    const UDate first = d.calendar->getTime(status);
    d.startOfDay(udate(b));
    return U_SUCCESS(status) && first == d.calendar->getTime(status);
}

std::string NoteListFormat::time(FileTime date) const {
    icu::UnicodeString text;
    if (impl_->time) impl_->time->format(udate(date), text);
    return utf8(text);
}

std::string NoteListFormat::day(FileTime date) const {
    icu::UnicodeString text;
    if (impl_->day) impl_->day->format(udate(date), text);
    return utf8(text);
}

std::string NoteListFormat::number(std::int64_t n) const {
    UErrorCode status = U_ZERO_ERROR;
    const auto text = icu::number::NumberFormatter::withLocale(impl_->locale).formatInt(n, status).toString(status);
    return U_SUCCESS(status) ? utf8(text) : std::to_string(n);
}

}  // namespace tovra

// CompareTitles.cpp
#include "compare/CompareTitles.hpp"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "shell/Localization.hpp"

namespace tovra::CompareTitles {

std::vector<std::string> titles(const std::vector<std::optional<FileTime>>& dates, const Formatter& format) {
    std::vector<std::string> base;
    base.reserve(dates.size());
    for (const auto& date : dates) base.push_back(date ? format(*date, false) : Localization::title("Unknown Date"));
    const auto count = [](const std::vector<std::string>& list, const std::string& title) {
        return std::count(list.begin(), list.end(), title);
    };

    // Alike without seconds: with them.
    std::vector<std::string> out = base;
    for (std::size_t i = 0; i < dates.size(); ++i)
        if (dates[i] && count(base, base[i]) > 1) out[i] = format(*dates[i], true);

    // Still alike: numbered, counting down in list order so that the oldest is (1).
    std::map<std::string, long> seen;
    const auto numbered = out;
    for (auto& title : out) {
        const auto equal = count(numbered, title);
        if (equal < 2) continue;
        const auto k = seen[title]++;
        title += " (" + std::to_string(equal - k) + ")";
    }
    return out;
}

Formatter icuFormatter() {
    // Made once each, on first use: a format is costly to build (ICU reads its locale data), the
    // menu asks for every version, and most launches show no version's date at all.
    struct Formats {
        std::once_flag made;
        std::unique_ptr<icu::DateFormat> minutes;
        std::unique_ptr<icu::DateFormat> seconds;
    };
    auto formats = std::make_shared<Formats>();
    return [formats](FileTime date, bool seconds) {
        std::call_once(formats->made, [&formats = *formats] {
            formats.minutes.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort));
            formats.seconds.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium));
        });
        const auto& format = seconds ? formats->seconds : formats->minutes;
        if (!format) return std::string();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
        icu::UnicodeString text;
        format->format(static_cast<UDate>(ms), text);
        std::string out;
        text.toUTF8String(out);
        return out;
    };
}

}  // namespace tovra::CompareTitles

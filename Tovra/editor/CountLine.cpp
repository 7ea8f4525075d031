// CountLine.cpp
#include "editor/CountLine.hpp"

#include <nlohmann/json.hpp>

#include "shell/Localization.hpp"

namespace tovra::CountLine {

namespace {

// Turns the page's JSON counts into the localized count text. line looks up the total and the
// selection's count for the chosen unit, integer reads each of them, and count words the result. A
// value that is not a number counts as missing, and a fraction is cut toward zero, so 12.7 gives
// 12. showsListTitle is a separate test on the window's state.
std::optional<std::int64_t> integer(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) return static_cast<std::int64_t>(value.get<double>());
    return std::nullopt;
}

}  // namespace

std::string count(CountUnit unit, std::int64_t total, std::optional<std::int64_t> selected) {
    if (!selected) {
        switch (unit) {
            case CountUnit::characters: return Localization::formatCount("%@ character", "%@ characters", total);
            case CountUnit::lines: return Localization::formatCount("%@ line", "%@ lines", total);
            case CountUnit::words: break;
        }
        return Localization::formatCount("%@ word", "%@ words", total);
    }
    std::string of;
    switch (unit) {
        case CountUnit::characters: of = Localization::formatCount("of %@ character", "of %@ characters", total); break;
        case CountUnit::lines: of = Localization::formatCount("of %@ line", "of %@ lines", total); break;
        case CountUnit::words: of = Localization::formatCount("of %@ word", "of %@ words", total); break;
    }
    // With 12 of 340 words selected, the inner text is "of 340 words" and the result "12 of 340
    // words"; singular or plural follows the total, not the selection.
    return Localization::format("%@ %@", {std::to_string(*selected), of});
}

std::string line(CountUnit unit, const nlohmann::json& counts, bool readOnly) {
    // The page's counts are keyed by the setting's stored texts.
    const std::string chosen = settingText(unit);
    std::optional<std::int64_t> total;
    // The contains test has to come first: reading a missing key from a const JSON object is
    // undefined.
    if (counts.is_object() && counts.contains(chosen)) total = integer(counts[chosen]);
    if (!total || *total < 0) return readOnly ? Localization::title("Read-Only") : std::string();
    std::optional<std::int64_t> selected;
    // Without a count for this unit the total stands alone. A selected count of 0 is still a value
    // and reads "0 of 340 words".
    if (const auto it = counts.find("selected"); it != counts.end() && it->is_object() && it->contains(chosen))
        selected = integer((*it)[chosen]);
    std::string text = count(unit, *total, selected);
    if (readOnly) text += " — " + Localization::title("Read-Only");
    return text;
}

bool showsListTitle(bool listOnScreen, bool hasDocument, bool hasFile, bool edited, const std::string& listTitle) {
    const bool blank = !hasDocument || (!hasFile && !edited);
    return listOnScreen && blank && !listTitle.empty();
}

}  // namespace tovra::CountLine

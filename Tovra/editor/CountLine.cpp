// CountLine.cpp
#include "editor/CountLine.hpp"

#include <nlohmann/json.hpp>

#include "shell/Localization.hpp"

namespace tovra::CountLine {

namespace {

std::optional<std::int64_t> integer(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) return static_cast<std::int64_t>(value.get<double>());
    return std::nullopt;
}

}  // namespace

std::string unit(const std::optional<std::string>& setting) {
    if (setting && (*setting == "words" || *setting == "characters" || *setting == "lines")) return *setting;
    return "words";
}

std::string count(const std::string& unit, std::int64_t total, std::optional<std::int64_t> selected) {
    if (!selected) {
        if (unit == "characters") return Localization::formatCount("%@ character", "%@ characters", total);
        if (unit == "lines") return Localization::formatCount("%@ line", "%@ lines", total);
        return Localization::formatCount("%@ word", "%@ words", total);
    }
    std::string of;
    if (unit == "characters")
        of = Localization::formatCount("of %@ character", "of %@ characters", total);
    else if (unit == "lines")
        of = Localization::formatCount("of %@ line", "of %@ lines", total);
    else
        of = Localization::formatCount("of %@ word", "of %@ words", total);
    return Localization::format("%@ %@", {std::to_string(*selected), of});
}

std::string line(const std::optional<std::string>& unitSetting, const nlohmann::json& counts, bool readOnly) {
    const std::string chosen = unit(unitSetting);
    std::optional<std::int64_t> total;
    if (counts.is_object() && counts.contains(chosen)) total = integer(counts[chosen]);
    if (!total || *total < 0) return readOnly ? Localization::title("Read-Only") : std::string();
    std::optional<std::int64_t> selected;
    if (const auto it = counts.find("selected"); it != counts.end() && it->is_object() && it->contains(chosen))
        selected = integer((*it)[chosen]);
    std::string text = count(chosen, *total, selected);
    if (readOnly) text += " — " + Localization::title("Read-Only");
    return text;
}

bool showsListTitle(bool listOnScreen, bool hasDocument, bool hasFile, bool edited, const std::string& listTitle) {
    const bool blank = !hasDocument || (!hasFile && !edited);
    return listOnScreen && blank && !listTitle.empty();
}

}  // namespace tovra::CountLine

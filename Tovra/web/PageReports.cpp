// PageReports.cpp - what a page reports of its view, read from its payloads.
#include "web/PageReports.hpp"

#include <algorithm>
#include <cmath>

#include "web/BridgeValues.hpp"

using nlohmann::json;

namespace tovra {

namespace {

/// The value of a number that is a whole one; nothing for fractions and other types.
std::optional<std::int64_t> integer(const json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    // JSON may write a whole number as a float: 3.0 gives 3, while 3.5 gives nothing.
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        // The bounds lie just inside the 64-bit range, which keeps the cast below defined.
        if (!(d > -9.2e18 && d < 9.2e18) || d != std::trunc(d)) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    // An unsigned value above INT64_MAX would turn negative in the conversion below.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return value->get<std::int64_t>();
}

/// A dictionary of command identifier to flags; nothing when any part has another type.
std::optional<PageState::CommandStates> readCommands(const json* value) {
    if (!value || !value->is_object()) return std::nullopt;
    PageState::CommandStates commands;
    for (const auto& [id, flags] : value->items()) {
        // One malformed command or flag discards the whole dictionary, so a caller never gets a
        // partial set of states.
        if (!flags.is_object()) return std::nullopt;
        // The entry is made before its flags are read, so a command with an empty flags object is
        // still listed.
        auto& entry = commands[id];
        for (const auto& [flag, on] : flags.items()) {
            if (!on.is_boolean()) return std::nullopt;
            entry[flag] = on.get<bool>();
        }
    }
    return commands;
}

}  // namespace

CommandStateReport readCommandState(const json& payload) {
    CommandStateReport report;
    report.commands = readCommands(bridgeField(payload, "commands"));
    report.revision = bridgeUInt64(bridgeField(payload, "revision")).value_or(0);

    // The selection counts only when every value is an integer.
    const json* selection = bridgeField(payload, "selection");
    bool selectionValid = selection && selection->is_object();
    if (selectionValid) {
        // An empty selection object passes, and gives a view whose head and anchor are absent.
        for (const auto& [key, value] : selection->items()) selectionValid = selectionValid && integer(&value);
    }
    if (selectionValid) {
        // top and bottom do not decide whether there is a view; either may be absent in it. The
        // mere presence of "pending" or "ranges" clears the last field, whatever value they hold.
        report.view = CommandStateReport::View{integer(bridgeField(payload, "top")),
                                               integer(bridgeField(payload, "bottom")),
                                               integer(bridgeField(*selection, "head")),
                                               integer(bridgeField(*selection, "anchor")),
                                               !payload.contains("pending") && !payload.contains("ranges")};
    }
    // Goes through the same whole-number rule: 120.0 reads as 120, but 120.5 reads as 0.
    report.scrollTop = integer(bridgeField(payload, "scrollTop")).value_or(0);
    const json* mode = bridgeField(payload, "mode");
    if (mode && mode->is_string()) report.mode = mode->get<std::string>();
    report.counts = payload.contains("words");
    report.composing = bridgeFlag(payload, "composing");
    return report;
}

std::vector<OutlineHeading> readHeadings(const json& list) {
    std::vector<OutlineHeading> headings;
    if (!list.is_array()) return headings;
    for (const auto& item : list) {
        if (!item.is_object()) continue;
        // Fields that are missing or of the wrong type keep the heading's defaults, and the
        // heading is still added, so the result has one entry per object in the list.
        OutlineHeading heading;
        if (const auto level = integer(bridgeField(item, "level"))) heading.level = static_cast<int>(*level);
        if (const auto* text = bridgeField(item, "text"); text && text->is_string()) heading.text = text->get<std::string>();
        if (const auto from = bridgeUInt64(bridgeField(item, "from"))) heading.from = *from;
        headings.push_back(std::move(heading));
    }
    return headings;
}

std::optional<std::pair<std::vector<OutlineHeading>, std::vector<std::uint64_t>>> readHeadingsJSON(const std::string& text) {
    // With exceptions turned off, broken text parses to a discarded value, which is not an array
    // and so ends in nothing below.
    const json parsed = json::parse(text, nullptr, false);
    // An empty list passes this test and gives two empty vectors, which differs from the nothing
    // returned for bad text.
    if (!parsed.is_array() || !std::all_of(parsed.begin(), parsed.end(), [](const json& item) { return item.is_object(); }))
        return std::nullopt;
    // Only headings with a readable "from" add a start, and the starts are then sorted, so the two
    // results do not match index by index. Starts of 40, none and 10 give {10, 40} beside three
    // headings in their listed order.
    std::vector<std::uint64_t> starts;
    for (const auto& item : parsed)
        if (const auto from = bridgeUInt64(bridgeField(item, "from"))) starts.push_back(*from);
    std::sort(starts.begin(), starts.end());
    return std::pair{readHeadings(parsed), std::move(starts)};
}

}  // namespace tovra

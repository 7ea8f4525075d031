// PageReports.hpp - what a page reports of its view, read from its payloads: the command state
// (`cmd.state`) and the outline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "document/PageSync.hpp"

namespace tovra {

/// A `cmd.state` payload. A part of the wrong type reads as absent.
struct CommandStateReport {
    /// Present only when every flag of every command is a Bool.
    std::optional<PageState::CommandStates> commands;
    std::uint64_t revision = 0;
    /// The visible range and the selection: present only when every value of the selection
    /// is a whole number.
    struct View {
        std::optional<std::int64_t> top, bottom, head, anchor;
        /// False while the selection may point past edits the mirror has not had yet.
        bool inMirror = true;
    };
    std::optional<View> view;
    std::int64_t scrollTop = 0;
    std::string mode = "live";
    /// The payload carries the document's counts.
    bool counts = false;
    /// An input method composes on the page.
    bool composing = false;
};
CommandStateReport readCommandState(const nlohmann::json& payload);

/// The headings of an outline list; items that are not objects are skipped.
std::vector<OutlineHeading> readHeadings(const nlohmann::json& list);
/// The headings of `headingsJSON` and their starts, sorted; nothing unless the text is a list
/// of objects.
std::optional<std::pair<std::vector<OutlineHeading>, std::vector<std::uint64_t>>> readHeadingsJSON(const std::string& text);

}  // namespace tovra

// CountLine.hpp - the count text under a window's title ("12 of 340 words"), and whether a
// window shows its notes list's title instead of a document's.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "settings/Choices.hpp"

namespace tovra::CountLine {

/// One count in `unit`, with the selection's count in front when there is one.
std::string count(CountUnit unit, std::int64_t total, std::optional<std::int64_t> selected);

/// The subtitle from the page's `counts` ({unit: total, "selected": {unit: n}}); `readOnly` adds
/// the read-only mark.
std::string line(CountUnit unit, const nlohmann::json& counts, bool readOnly);

/// Whether a window shows its notes list's title: the list is on screen, the window holds no
/// real document (none, or untitled and unedited) and the list has a title.
bool showsListTitle(bool listOnScreen, bool hasDocument, bool hasFile, bool edited, const std::string& listTitle);

}  // namespace tovra::CountLine

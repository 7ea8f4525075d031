// TextChanges.hpp - a plan's edits of one document made here, as the editor page makes them:
// offsets count UTF-16 code units, as the page's strings do, and the inverse edits come back in
// the same form, so that a journal replayed through a page takes them back.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "doctools/DocumentCheckRecords.hpp"

namespace tovra {

struct AppliedChanges {
    std::string text;
    /// {from, to, insert} per change in order of place, in the new text's UTF-16 offsets.
    nlohmann::json undo = nlohmann::json::array();
};

/// `changes` made to the UTF-8 `text`. Throws std::runtime_error with the page's words for
/// changes that overlap, run backwards or past the end, or split a character.
AppliedChanges applyTextChanges(std::string_view text, const std::vector<HeadingRenamePlan::Change>& changes);

}  // namespace tovra

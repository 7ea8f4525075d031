// LinkPort.hpp - what the link-rewriting service tells an editor window: file links changed
// (its wiki names are looked up afresh), and the backlinks are to be refreshed a moment later;
// and what the window tells it: its page took the document, the settings changed, an edit.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovra {

/// One per window, made by the application; main thread only.
class LinkPort {
public:
    virtual ~LinkPort() = default;
    /// Links in the window's notes may name other files now: with `filesMoved` the window's
    /// wiki-name cache is dropped first; then an attached page is sent "wiki.changed".
    virtual void embedsChanged(bool filesMoved) = 0;
    /// (Re)starts the window's backlinks refresh timer: bursts of changes refresh once.
    virtual void refreshBacklinksLater() = 0;
    /// Computes the backlinks of an attached window's note afresh, or clears its panel.
    virtual void refreshBacklinks() {}
    /// The settings changed: refreshes when `showBacklinks` differs from the last refresh's.
    virtual void settingsApplied() {}
    /// The window's page handed over an edit: the other notes' windows are told soon, once.
    virtual void noteEdited() {}
    /// Tools ▸ Rename Heading…: the sheet of the heading whose section holds the caret.
    virtual void renameHeading() {}
    /// Tools ▸ Extract Section…: the sheet of the section that holds the caret.
    virtual void extractSection() {}
    /// What wiki.resolve would answer for `name` (a reference, or null for no note) when the
    /// window's notes are listed already; nothing while they are not, and a listing starts.
    virtual std::optional<nlohmann::json> wikiReferenceNow(std::string_view) { return std::nullopt; }
};

}  // namespace tovra

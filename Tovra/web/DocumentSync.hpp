// DocumentSync.hpp - a page's edits and checks against its document, with every other window
// on the document kept in step: the one route of doc.changes, doc.resync and doc.hash.
#pragma once

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"

namespace tovra {

class EditorView;

class DocumentSync {
public:
    /// `doc.changes` from the page of `from`, one view of `document`: the answer to that page.
    /// A malformed payload is refused and changes nothing. With other views an accepted delta
    /// goes on to them, and on a resync the mirror's text wins: this page takes it, and the
    /// others follow when a delta moved it anyway.
    static nlohmann::json changes(MarkdownDocument& document, const nlohmann::json& payload, const EditorView* from);
    /// `doc.resync`: {revision}, or {} for a malformed payload; the other views take the text.
    static nlohmann::json resync(MarkdownDocument& document, const nlohmann::json& payload, const EditorView* from);
    /// `doc.hash` against `against`, the mirror as it was when the page asked: {match}; a
    /// payload without both numbers matches. With other views a mismatch hands the page the
    /// mirror's text as it is now.
    static nlohmann::json hash(const MarkdownDocument& document, const nlohmann::json& payload,
                               MarkdownDocument::MirrorState against);
};

}  // namespace tovra

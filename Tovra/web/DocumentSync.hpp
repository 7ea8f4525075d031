// DocumentSync.hpp - a page's edits and checks against its document: the one route of
// doc.changes, doc.resync and doc.hash from the bridge to the document.
#pragma once

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"

namespace tovra {

class EditorView;

/// The JSON face of the document's several-views rule (MarkdownDocument::changesFrom and its
/// siblings): a payload that cannot be read reaches the document as none.
class DocumentSync {
public:
    /// `doc.changes` from the page of `from`, one view of `document`: the answer to that page,
    /// {revision} with `resync` or, with other views, `pull` when the delta was refused.
    static nlohmann::json changes(MarkdownDocument& document, const nlohmann::json& payload, const EditorView* from);
    /// `doc.resync`: {revision}, or {} for a malformed payload.
    static nlohmann::json resync(MarkdownDocument& document, const nlohmann::json& payload, const EditorView* from);
    /// `doc.hash` against `against`, the mirror as it was when the page asked: {match}, with
    /// `revision` and `pull` for a mismatch with other views.
    static nlohmann::json hash(const MarkdownDocument& document, const nlohmann::json& payload,
                               MarkdownDocument::MirrorState against);
};

}  // namespace tovra

// DocumentSync.cpp - doc.changes, doc.resync and doc.hash against a document and its views.
#include "web/DocumentSync.hpp"

#include "TovraCore/RopeMirror.hpp"
#include "web/DocumentMessages.hpp"

using nlohmann::json;

namespace tovra {

json DocumentSync::changes(MarkdownDocument& document, const json& payload, const EditorView* from) {
    const std::uint64_t before = document.mirror()->revision();
    const auto delta = readDocChanges(payload);
    const SyncAnswer answer = delta ? document.applyChanges(*delta) : document.refused("malformed");
    if (document.views().size() < 2) return syncAnswerJSON(answer);
    if (answer.resync) {
        json reply{{"revision", document.mirror()->revision()}, {"pull", document.mirror()->text()}};
        // A hash mismatch keeps the edit even when the delta named its own base revision, so
        // the other views need the text whenever the mirror diverged, not only when it moved on.
        const bool moved = document.diverged() || document.mirror()->revision() != before;
        document.settleDivergence();
        if (moved) document.pullOthers(from);
        return reply;
    }
    document.forward(*delta, from);
    return syncAnswerJSON(answer);
}

json DocumentSync::resync(MarkdownDocument& document, const json& payload, const EditorView* from) {
    const auto page = readDocResync(payload);
    const json answer = page ? json{{"revision", document.resync(*page)}} : json::object();
    document.pullOthers(from);
    return answer;
}

json DocumentSync::hash(const MarkdownDocument& document, const json& payload, MarkdownDocument::MirrorState against) {
    const auto page = readDocHash(payload);
    json answer{{"match", !page || MarkdownDocument::checkHash(*page, against)}};
    if (document.views().size() > 1 && answer["match"] == false) {
        answer["revision"] = document.mirror()->revision();
        answer["pull"] = document.mirror()->text();
    }
    return answer;
}

}  // namespace tovra

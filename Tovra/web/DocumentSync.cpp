// DocumentSync.cpp - doc.changes, doc.resync and doc.hash: the page's payloads read, handed to
// the document, and its answers written back.
#include "web/DocumentSync.hpp"

#include "web/DocumentMessages.hpp"

using nlohmann::json;

namespace tovra {

json DocumentSync::changes(MarkdownDocument& document, const json& payload, const EditorView* from) {
    return syncAnswerJSON(document.changesFrom(from, readDocChanges(payload)));
}

json DocumentSync::resync(MarkdownDocument& document, const json& payload, const EditorView* from) {
    const auto revision = document.resyncFrom(from, readDocResync(payload));
    return revision ? json{{"revision", *revision}} : json::object();
}

json DocumentSync::hash(const MarkdownDocument& document, const json& payload, MarkdownDocument::MirrorState against) {
    return hashAnswerJSON(document.checkHash(readDocHash(payload), against));
}

}  // namespace tovra

// DocumentMessages.hpp - the document kinds of the bridge: a page's payloads read into the
// document's values, and the document's answers written back.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "document/PageSync.hpp"
#include "web/PageKindTypes.hpp"

namespace tovra {

/// A `doc.changes` payload: `changes` as [[from, to, insert], ...] (or that array as the JSON
/// text `changesJSON`), `baseRevision`, `revision`, and `hash` and `selection` when present.
/// Elements that are not arrays are skipped. Nothing when the payload is malformed.
std::optional<PageDelta> readDocChanges(const nlohmann::json& payload);
/// A `doc.hash` payload {revision, hash}; nothing when either is missing or not a number.
std::optional<PageHash> readDocHash(const nlohmann::json& payload);
/// A `doc.resync` payload {revision, text}; nothing when either is missing.
std::optional<PageText> readDocResync(const nlohmann::json& payload);
/// A page's answer to `flush`: the `revision` of the result, and `composing`.
FlushAnswer readFlushAnswer(const nlohmann::json& result);

/// The kind of a request about an outside change.
ToPageKind externalRequestKind(ExternalRequest::Kind kind);
/// The payload of a request about an outside change: the request's fields that are set.
nlohmann::json externalRequestJSON(const ExternalRequest& request);
/// A page's answer to such a request: `revision` and `stale` (applyExternal), `state` (the
/// merge and update), `started` (the review); a value of the wrong type counts as absent.
ExternalReply readExternalReply(const nlohmann::json& result);
/// {revision}, with resync: true when the page must send its whole text, or with the text it
/// takes as `pull`.
nlohmann::json syncAnswerJSON(const SyncAnswer& answer);
/// {match}, with `revision` and `pull` when the page takes the mirror's text.
nlohmann::json hashAnswerJSON(const HashAnswer& answer);

}  // namespace tovra

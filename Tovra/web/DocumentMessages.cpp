// DocumentMessages.cpp
#include "web/DocumentMessages.hpp"

#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Needs both ends: with only one readable, the selection counts as absent. Their order is kept, so
// an anchor after the head passes through as it is.
std::optional<PageSelection> readSelection(const json* value) {
    if (!value || !value->is_object()) return std::nullopt;
    const auto anchor = bridgeUInt64(bridgeField(*value, "anchor"));
    const auto head = bridgeUInt64(bridgeField(*value, "head"));
    if (!anchor || !head) return std::nullopt;
    return PageSelection{*anchor, *head};
}

}  // namespace

std::optional<PageDelta> readDocChanges(const json& payload) {
    const json* list = nullptr;
    // Declared out here because `list` may point into it until the loop below has ended.
    json parsed;
    if (const auto* changes = bridgeField(payload, "changes"); changes && changes->is_array()) {
        list = changes;
    } else if (const auto* text = bridgeField(payload, "changesJSON"); text && text->is_string()) {
        // With exceptions off, broken text parses to a discarded value, which is no array: `list`
        // stays null and the payload is refused.
        parsed = json::parse(text->get_ref<const std::string&>(), nullptr, false);
        if (parsed.is_array()) list = &parsed;
    }
    const auto baseRevision = bridgeUInt64(bridgeField(payload, "baseRevision"));
    const auto revision = bridgeUInt64(bridgeField(payload, "revision"));
    if (!list || !baseRevision || !revision) return std::nullopt;

    // Hash and selection are optional: an unreadable one is left empty and does not refuse the
    // delta.
    PageDelta delta{*baseRevision, *revision, {}, bridgeUInt32(bridgeField(payload, "hash")),
                    readSelection(bridgeField(payload, "selection"))};
    for (const auto& element : *list) {
        if (!element.is_array()) continue;
        // One bad triple refuses the whole delta, since the remaining changes alone would not lead
        // from baseRevision to revision. [[2, 5, "ab"]] gives one change; an empty list gives a
        // delta with none.
        if (element.size() != 3) return std::nullopt;
        const auto from = bridgeUInt64(&element[0]);
        const auto to = bridgeUInt64(&element[1]);
        if (!from || !to || !element[2].is_string()) return std::nullopt;
        delta.changes.push_back({*from, *to, element[2].get<std::string>()});
    }
    return delta;
}

std::optional<PageHash> readDocHash(const json& payload) {
    const auto revision = bridgeUInt64(bridgeField(payload, "revision"));
    const auto hash = bridgeUInt32(bridgeField(payload, "hash"));
    // Tests presence, not value: a revision or hash of 0 is accepted.
    if (!revision || !hash) return std::nullopt;
    return PageHash{*revision, *hash};
}

std::optional<PageText> readDocResync(const json& payload) {
    const auto revision = bridgeUInt64(bridgeField(payload, "revision"));
    const auto* text = bridgeField(payload, "text");
    // An empty string is a valid text, so a page that has been emptied can still resync.
    if (!revision || !text || !text->is_string()) return std::nullopt;
    return PageText{*revision, text->get<std::string>()};
}

FlushAnswer readFlushAnswer(const json& result) {
    const auto* composing = bridgeField(result, "composing");
    // A missing or non-boolean `composing` reads as false, while an unreadable revision stays
    // empty.
    return {bridgeUInt64(bridgeField(result, "revision")), composing && composing->is_boolean() && composing->get<bool>(),
            std::nullopt};
}

ToPageKind externalRequestKind(ExternalRequest::Kind kind) {
    switch (kind) {
        case ExternalRequest::Kind::apply: return PageKind::applyExternal;
        case ExternalRequest::Kind::merge: return PageKind::reviewMerge;
        case ExternalRequest::Kind::conflict: return PageKind::reviewConflict;
        case ExternalRequest::Kind::update: return PageKind::reviewUpdate;
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return PageKind::applyExternal;
}

json externalRequestJSON(const ExternalRequest& request) {
    // `text` is always sent; an unset optional field leaves its key out instead of sending null.
    json payload{{"text", request.text}};
    if (request.base) payload["base"] = *request.base;
    if (request.expectRevision) payload["expectRevision"] = *request.expectRevision;
    if (request.review) payload["review"] = *request.review;
    if (request.modified) payload["modified"] = *request.modified;
    if (request.history) payload["history"] = *request.history;
    return payload;
}

ExternalReply readExternalReply(const json& result) {
    ExternalReply reply;
    // A taken reload names a revision in a dictionary that has no "stale".
    if (result.is_object()) {
        // The key alone decides, whatever its value. For a result that is no object, `stale` and
        // `revision` keep their initial values.
        reply.stale = result.contains("stale");
        reply.revision = bridgeUInt64(bridgeField(result, "revision"));
    }
    if (const auto* state = bridgeField(result, "state"); state && state->is_string()) reply.state = state->get<std::string>();
    // Assigned only from a real boolean, so a missing or mistyped member leaves the field's
    // initial value.
    if (const auto* started = bridgeField(result, "started"); started && started->is_boolean())
        reply.started = started->get<bool>();
    return reply;
}

json syncAnswerJSON(const SyncAnswer& answer) {
    // A pull wins over a resync when both are set: the page then receives a text and is not asked
    // for its own.
    if (answer.pull) return {{"revision", answer.revision}, {"pull", *answer.pull}};
    if (answer.resync) return {{"revision", answer.revision}, {"resync", true}};
    return {{"revision", answer.revision}};
}

json hashAnswerJSON(const HashAnswer& answer) {
    json reply{{"match", answer.match}};
    // The revision travels only together with the text it belongs to; without a pull the answer is
    // `match` alone.
    if (answer.pull) {
        reply["revision"] = answer.pull->revision;
        reply["pull"] = answer.pull->text;
    }
    return reply;
}

}  // namespace tovra

// AIRuns.cpp - one window's AI runs over the page's selection.
#include "aiactions/AIRuns.hpp"

#include <glib.h>

#include <algorithm>
#include <system_error>

#include "TovraCore/Functions.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/ReadFile.hpp"
#include "platform/Scheduler.hpp"
#include "shell/Localization.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// The result points into `payload`, so it is good only while that object lives and keeps its
// `image`. Null covers a payload that is no object, a missing image and an image that is no
// object, so a caller tests one pointer and falls back to the payload itself.
const json* imageObject(const json& payload) {
    const json* image = payload.is_object() ? bridgeField(payload, "image") : nullptr;
    return image && image->is_object() ? image : nullptr;
}

/// Whether a chosen action does not fit the page's selection, in the order of the checks.
bool misfits(const std::string& change, const json& payload) {
    // With `insert` set, only the meta action goes on, whatever the later checks would say.
    if (bridgeFlag(payload, "insert") && change != "meta") return true;
    if ((change == "column" || change == "sort" || change == "fill") && !bridgeFlag(payload, "table")) return true;
    if (change == "alt" && !bridgeHas(payload, "image")) return true;
    // With `keep` set, only these four changes fit. Passing here is not the last word: the diagram
    // check below still applies to three of them.
    if (bridgeFlag(payload, "keep") && change != "insert" && change != "diagram" && change != "structure" && change != "meta")
        return true;
    // The mermaid action and the `diagram` flag must come together. `mermaid` without the flag
    // gives true != false, a misfit, and so does `fill` with the flag, false != true. Meta is
    // exempt from the pairing.
    return change != "meta" && (change == "mermaid") != bridgeFlag(payload, "diagram");
}

// None means that the reply holds no `messages` array, which begin() answers with a beep. An empty
// array is still a list. Entries that are no objects are skipped, a missing role becomes "user"
// and a missing content an empty text.
std::optional<std::vector<TovraCore::AiMessage>> readMessages(const json& reply) {
    const json* list = reply.is_object() ? bridgeField(reply, "messages") : nullptr;
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<TovraCore::AiMessage> messages;
    for (const json& entry : *list) {
        if (!entry.is_object()) continue;
        const json* role = bridgeField(entry, "role");
        const json* content = bridgeField(entry, "content");
        messages.push_back({role && role->is_string() ? role->get<std::string>() : "user",
                            content && content->is_string() ? content->get<std::string>() : std::string()});
    }
    return messages;
}

}  // namespace

// `base` and `form` are separate because a run on an image takes its range from the image object,
// while `place` and `revise` are read from the page's payload. For other runs begin() passes the
// same object twice.
json aiBeginPayload(const json& base, const json& form, std::int32_t id, const std::string& instruction,
                    const std::string& change, const std::string& context) {
    json payload = json::object();
    if (base.is_object())
        for (const char* key : {"from", "to", "was", "keep"})
            if (const json* value = bridgeField(base, key)) payload[key] = *value;
    payload["runId"] = id;
    payload["instruction"] = instruction;
    payload["change"] = change;
    payload["context"] = context;
    const json* place = form.is_object() ? bridgeField(form, "place") : nullptr;
    // The default place, "replace", is left out of the message, so only another place is ever
    // named.
    if (place && place->is_string() && place->get<std::string>() != "replace") payload["place"] = *place;
    if (bridgeFlag(form, "revise")) payload["revise"] = true;
    return payload;
}

std::optional<std::string> readStyleFile(const std::filesystem::path& file, std::size_t limit) {
    // Regular files only: a FIFO or a device named like a style file must not hang the window.
    auto text = readFile(file, ReadOptions{.limit = limit, .prefix = true});
    // This comes before the UTF-8 check, so a file with a zero byte gives no text at all instead
    // of a shortened one.
    if (!text || text->find('\0') != std::string::npos) return std::nullopt;
    // A character cut at the limit is dropped, byte by byte.
    for (int dropped = 0; dropped <= 3 && dropped <= static_cast<int>(text->size()); ++dropped) {
        // Say the limit cuts a three-byte character after two bytes, behind "abc": lengths 5 and 4
        // fail and 3 passes, giving "abc". A bad byte further from the end fails all four tries.
        // An empty file passes at once and gives an empty text, not none.
        const auto length = text->size() - static_cast<std::size_t>(dropped);
        if (g_utf8_validate(text->data(), static_cast<gssize>(length), nullptr)) return text->substr(0, length);
    }
    return std::nullopt;
}

// `ids_` is a reference and may bind to the member `ownIds_`, which is why that one is declared
// first. The object must be owned by a shared_ptr: otherwise weak_from_this() is empty and every
// callback of a run quietly does nothing.
AIRuns::AIRuns(Window window, Provider provider, AIRunIds* ids, Scheduler& scheduler)
    : window_(std::move(window)), provider_(std::move(provider)), ids_(ids ? *ids : ownIds_), scheduler_(scheduler) {}

// When the window has no `call`, `done` is dropped without being called.
void AIRuns::call(ToPageKind kind, json payload, BridgeCaller::Completion done) const {
    if (window_.call) window_.call(kind, std::move(payload), std::move(done));
}

// Without a window function the answer is a constant 0, so the comparisons of a run's generation
// then hold.
std::int64_t AIRuns::generation() const { return window_.generation ? window_.generation() : 0; }

void AIRuns::beep() const {
    if (window_.beep) window_.beep();
}

void AIRuns::say(const std::string& text) const {
    if (window_.say) window_.say(text);
}

// Nothing runs here yet. The action waits in `pending_` while the page is asked for its selection;
// the page's `ai.form` reaches showForm(), which takes it from there. A refusal or an unknown name
// ends quietly, unlike in fixDiagram().
void AIRuns::runAction(const std::string& name) {
    g_debug("ai action chosen: %s", name.c_str());
    const auto document = window_.document ? window_.document() : nullptr;
    if (!provider_.allowed || !provider_.allowed(document.get())) return;
    const auto actions = provider_.actions ? provider_.actions() : std::vector<AIActionItem>{};
    const auto found = std::ranges::find(actions, name, &AIActionItem::name);
    if (found == actions.end()) return;
    // Set before the command goes out, since showForm() must find it when the page's request comes
    // in.
    pending_ = *found;
    // The page answers with `ai.form` before it answers the command, which ends the wait.
    call(PageKind::cmdExecute, {{"commandId", "showAIActions"}}, [weak = weak_from_this()](BridgeResult) {
        if (const auto self = weak.lock()) self->pending_.reset();
    });
}

void AIRuns::fixDiagram() {
    const auto document = window_.document ? window_.document() : nullptr;
    if (!provider_.allowed || !provider_.allowed(document.get())) return beep();
    const auto actions = provider_.actions ? provider_.actions() : std::vector<AIActionItem>{};
    // The lookup goes by what the action changes, not by its name, so it finds the action under
    // any name. From here on the path is that of runAction().
    const auto found = std::ranges::find(actions, std::string("mermaid"), &AIActionItem::change);
    if (found == actions.end()) return beep();
    pending_ = *found;
    call(PageKind::cmdExecute, {{"commandId", "showAIActions"}}, [weak = weak_from_this()](BridgeResult) {
        if (const auto self = weak.lock()) self->pending_.reset();
    });
}

void AIRuns::showForm(json payload) {
    if (!payload.is_object()) payload = json::object();
    // Taking the action out makes it count for one request only. A later `ai.form` that no menu
    // choice preceded finds none and opens the empty form.
    const auto chosen = std::exchange(pending_, std::nullopt);
    // Which way the page's answer went, for a run that never starts.
    g_debug("ai form asked: %s%s", chosen ? chosen->name.c_str() : "no action chosen",
            bridgeHas(payload, "refused") ? ", refused" : "");
    const auto document = window_.document ? window_.document() : nullptr;
    if (!provider_.allowed || !provider_.allowed(document.get())) return beep();
    // A refusal stops a chosen action other than meta. Without a chosen action the form still
    // opens, with the refusal in its payload.
    if (bridgeHas(payload, "refused") && chosen && chosen->change != "meta") return beep();
    // The chosen action's own model, if it names one, decides which provider is asked for.
    const auto provider = provider_.current ? provider_.current(chosen ? chosen->model : std::nullopt) : std::nullopt;
    if (!provider) {
        if (window_.showSetUp) window_.showSetUp();
        return;
    }
    // The page's generation goes along in the request, so that formRun() can tell later whether
    // the form still belongs to the page shown. The lambda holds references to locals and must not
    // outlive this call.
    const auto form = [&] {
        if (window_.showForm) window_.showForm({payload, chosen, *provider, generation()});
    };
    if (!chosen) return form();
    if (misfits(chosen->change, payload)) return beep();
    // Three cases need the user's word before anything is sent: an action with a parameter, a
    // revision, and the whole document as context for a provider that is not local. The same
    // document action with a local provider starts at once.
    if (chosen->param || bridgeFlag(payload, "revise") || (chosen->context == "document" && !provider->local)) return form();
    payload["place"] = chosen->place;
    begin(std::move(payload), chosen->prompt, chosen->change, chosen->model, chosen->context);
}

void AIRuns::formRun(json payload, std::int64_t generation, const std::string& instruction, const std::string& change,
                     const std::optional<std::string>& model, const std::string& context, const std::string& place) {
    // The form can stay open while the page behind it is replaced or the window goes away; its run
    // is then dropped without a sound.
    if (generation != this->generation() || !window_.attached || !window_.attached()) return;
    if (!payload.is_object()) payload = json::object();
    // The place chosen in the form wins over one the page sent.
    payload["place"] = place;
    begin(std::move(payload), instruction, change, model, context);
}

// A run starts in two steps: the page gets `ai.begin` and answers with the messages of the prompt,
// and only that answer stores the run and sends it. Until then the id exists but the run is not
// live, so send() would do nothing with it.
void AIRuns::begin(json payload, const std::string& instruction, const std::string& change,
                   const std::optional<std::string>& model, const std::string& context) {
    const std::int32_t id = ids_.next();
    const std::int64_t g = generation();
    // The image counts only for the alt action or a revision; for other changes a payload that
    // carries one is still handled by its own range. The pointer looks into `payload`, which
    // therefore must not be moved away before the lines below have read it.
    const json* image = (change == "alt" || bridgeFlag(payload, "revise")) ? imageObject(payload) : nullptr;
    std::optional<std::string> source;
    if (image)
        if (const json* src = bridgeField(*image, "src"); src && src->is_string()) source = src->get<std::string>();
    json begin = aiBeginPayload(image ? *image : payload, payload, id, instruction, change, context);
    call(PageKind::aiBegin, std::move(begin), [weak = weak_from_this(), id, g, model, source](BridgeResult result) {
        const auto self = weak.lock();
        // The page may have been replaced while it was preparing its answer; a prompt for the old
        // page must not be stored.
        if (!self || self->generation() != g) return;
        if (!result.ok()) {
            g_debug("ai begin refused by the page: %s", result.error().message.c_str());
            return;
        }
        auto messages = readMessages(result.value());
        if (!messages) return self->beep();
        if (const auto style = self->folderStyle()) *messages = TovraCore::aiWithStyle(*messages, *style);
        // This entry is what makes the run live: the callbacks in send() test for it, and erasing
        // it is how a run is called off. It has to be there before send() is called.
        self->messages_[id] = std::move(*messages);
        self->say(Localization::title("Writing"));
        if (model) self->models_[id] = *model;
        if (source) self->sources_[id] = *source;
        self->send(id);
    });
}

// An unsaved document has no folder to look in, so it gets no style.
std::optional<std::string> AIRuns::folderStyle() const {
    const auto document = window_.document ? window_.document() : nullptr;
    if (!document || !document->filePath()) return std::nullopt;
    const auto places = TovraCore::aiStylePlaces(document->filePath()->parent_path().string(), provider_.home.string());
    for (const auto& place : places) {
        // The nearest file decides, even when it can't be read.
        std::error_code error;
        // symlink_status() does not follow links, so a link whose target is gone still counts as
        // the nearest file and ends the search.
        if (!std::filesystem::exists(std::filesystem::symlink_status(place, error)) || error) continue;
        // A forbidden file ends the search too; a farther one is not taken in its place.
        if (provider_.allowedFile && !provider_.allowedFile(place)) return std::nullopt;
        return readStyleFile(place, kStyleLimit);
    }
    return std::nullopt;
}

// This serves the first send, a retry and the second pass after an image has loaded. It reads
// everything from the maps by id, so a retry needs no more than the number, and the provider is
// looked up afresh each time.
void AIRuns::send(std::int32_t id) {
    if (!messages_.contains(id)) return;
    const auto model = models_.contains(id) ? std::optional(models_.at(id)) : std::nullopt;
    const auto provider = provider_.current ? provider_.current(model) : std::nullopt;
    if (!provider) {
        // The page waits for this run: tell it, and keep the prompt for a retry.
        return fail(id, {Localization::title("Choose a model for AI actions."), true, true});
    }
    const std::int64_t g = generation();
    const auto weak = weak_from_this();
    // The image is loaded once and kept in `images_`, so a retry after a failed request skips this
    // part. After a failed load nothing is kept and a retry loads again.
    if (sources_.contains(id) && !images_.contains(id)) {
        if (provider->kind.transport == AIProvider::Kind::Transport::apple)
            return fail(id, {Localization::format("%@ can’t read images.", {provider->name}), false, true});
        if (!provider_.loadImage) return fail(id, {Localization::title("Can’t read the image."), false, false});
        provider_.loadImage(sources_.at(id), [weak, id, g](ImageResult result) {
            const auto self = weak.lock();
            if (!self || self->generation() != g || !self->messages_.contains(id)) return;
            if (const auto* failure = std::get_if<AIProvider::Failure>(&result)) return self->fail(id, *failure);
            self->images_[id] = std::get<TovraCore::AiImage>(std::move(result));
            // The second pass finds the image in place and goes on to the request.
            self->send(id);
        });
        return;
    }
    // A retry replaces a request still under way. The local copy keeps the task alive after it
    // leaves the map, and nothing of the iterator is used once cancel() runs, so a callback from
    // there may change `tasks_`.
    if (const auto running = tasks_.find(id); running != tasks_.end()) {
        const auto task = running->second;
        tasks_.erase(running);
        if (task) task->cancel();
    }
    if (!provider_.send) return;
    const auto image = images_.contains(id) ? std::optional(images_.at(id)) : std::nullopt;
    // The first callback tells the provider whether the run is still wanted. The other two check
    // the generation and the live entry themselves, so a text or a result that comes after
    // cancel() or a page change goes nowhere.
    auto handle = provider_.send(
        *provider, messages_.at(id), image, false,
        [weak, id] {
            const auto self = weak.lock();
            return self && self->messages_.contains(id);
        },
        [weak, id, g](const std::string& text) {
            const auto self = weak.lock();
            if (self && self->generation() == g && self->messages_.contains(id)) self->showPartial(id, text, g);
        },
        [weak, id, g](AIResult result) {
            const auto self = weak.lock();
            if (self && self->generation() == g && self->messages_.contains(id)) self->finish(id, std::move(result));
        });
    if (handle) tasks_[id] = std::move(handle);
}

// The prompt, model and image of the run stay stored, so send() with the same id can try again.
// They go with a success or a cancel.
void AIRuns::fail(std::int32_t id, const AIProvider::Failure& failure) {
    call(PageKind::aiError, {{"runId", id}, {"message", failure.message}, {"retry", failure.retry}, {"settings", failure.settings}},
         [](BridgeResult) {});
    say(failure.message);
}

void AIRuns::finish(std::int32_t id, AIResult result) {
    tasks_.erase(id);
    // A text still waiting for its turn is dropped, so that flushPartial() finds nothing and
    // cannot send an older partial after the result.
    partials_.erase(id);
    // A failure returns before the erasing below, which keeps what a retry needs.
    if (const auto* failure = std::get_if<AIProvider::Failure>(&result)) return fail(id, *failure);
    const auto& reply = std::get<AIProvider::Reply>(result);
    messages_.erase(id);
    models_.erase(id);
    images_.erase(id);
    sources_.erase(id);
    json payload{{"runId", id}, {"text", reply.text}};
    if (reply.usage) {
        payload["usage"] = {{"input", reply.usage->input}, {"output", reply.usage->output}};
        if (reply.usage->cost) payload["usage"]["cost"] = *reply.usage->cost;
    }
    call(PageKind::aiResult, std::move(payload), [](BridgeResult) {});
    say(Localization::title("Suggestion ready"));
}

// Only the newest text is kept, and `sending_` holds the ids whose flush is already under way.
// With texts at 0, 20 and 40 ms the first one starts the timer, the others just replace the text,
// and the flush at 50 ms sends the one from 40 ms.
void AIRuns::showPartial(std::int32_t id, std::string text, std::int64_t generation) {
    partials_[id] = std::move(text);
    if (!sending_.insert(id).second) return;
    scheduler_.after(kPartialPace, [weak = weak_from_this(), id, generation] {
        if (const auto self = weak.lock()) self->flushPartial(id, generation);
    });
}

void AIRuns::flushPartial(std::int32_t id, std::int64_t generation) {
    const auto newest = partials_.find(id);
    // When the page changed, the run ended or nothing waits, the id leaves `sending_`. Without
    // that a later partial of this id would never start a timer again.
    if (this->generation() != generation || !messages_.contains(id) || newest == partials_.end()) {
        sending_.erase(id);
        return;
    }
    std::string text = std::move(newest->second);
    partials_.erase(newest);
    g_debug("ai run %d: partial of %zu bytes", id, text.size());
    // The page's answer paces the next one, so a slow page sees fewer, larger steps.
    call(PageKind::aiPartial, {{"runId", id}, {"text", std::move(text)}}, [weak = weak_from_this(), id, generation](BridgeResult) {
        const auto self = weak.lock();
        if (!self) return;
        // Texts that came in while the page was busy left their newest here. If there is none the
        // chain ends, and the next partial starts a new one through showPartial().
        if (!self->partials_.contains(id)) {
            self->sending_.erase(id);
            return;
        }
        self->scheduler_.after(kPartialPace, [weak, id, generation] {
            if (const auto held = weak.lock()) held->flushPartial(id, generation);
        });
    });
}

void AIRuns::cancel(std::int32_t id) {
    g_debug("ai run %d cancelled%s", id, document_ && document_->id == id ? " (whole document)" : "");
    // The member is emptied before cancel() runs, so code called from there already sees no
    // document run.
    if (document_ && document_->id == id) std::exchange(document_, nullptr)->cancel();
    if (const auto running = tasks_.find(id); running != tasks_.end()) {
        const auto task = running->second;
        tasks_.erase(running);
        if (task) task->cancel();
    }
    // Without this entry late callbacks of the run do nothing. The id is left in `sending_`: the
    // flush still under way takes it out when it finds no text.
    messages_.erase(id);
    models_.erase(id);
    partials_.erase(id);
    images_.erase(id);
    sources_.erase(id);
}

void AIRuns::cancelAll() {
    if (document_) std::exchange(document_, nullptr)->cancel();
    // The loop walks a map of its own, so a callback from cancel() may touch `tasks_` without
    // disturbing the iteration.
    auto tasks = std::exchange(tasks_, {});
    for (const auto& [id, task] : tasks)
        if (task) task->cancel();
    messages_.clear();
    models_.clear();
    partials_.clear();
    images_.clear();
    sources_.clear();
    pending_.reset();
}

}  // namespace tovra

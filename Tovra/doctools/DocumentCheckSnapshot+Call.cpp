// DocumentCheckSnapshot+Call.cpp - one job sent to the page: the payload, the job's identifier,
// the cancellation message, and the reply as it came.
#include "doctools/DocumentCheckSnapshot.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "doctools/JobHost.hpp"
#include "document/DocumentError.hpp"
#include "platform/MainQueue.hpp"
#include "TovraCore/CoreError.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

std::string newJobId() {
    char* random = g_uuid_string_random();
    std::string id(random);
    g_free(random);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return id;
}

/// Throws nlohmann::json::type_error when `text` is not UTF-8, as a strict dump would. The quick
/// check refuses NUL too, which JSON carries: the dump decides then.
void requireUtf8(const std::string& text) {
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) (void)nlohmann::json(text).dump();
}

/// `value` as the bridge's JSON, its strings moved over instead of copied (a folder's texts are
/// most of it) and checked, so text that is not UTF-8 fails before anything is sent.
nlohmann::json movedOver(nlohmann::ordered_json&& value) {
    using Type = nlohmann::ordered_json::value_t;
    switch (value.type()) {
        case Type::object: {
            nlohmann::json out = nlohmann::json::object();
            for (auto& [key, item] : value.get_ref<nlohmann::ordered_json::object_t&>()) {
                requireUtf8(key);
                out[key] = movedOver(std::move(item));
            }
            return out;
        }
        case Type::array: {
            nlohmann::json out = nlohmann::json::array();
            auto& items = out.get_ref<nlohmann::json::array_t&>();
            items.reserve(value.size());
            for (auto& item : value.get_ref<nlohmann::ordered_json::array_t&>()) items.push_back(movedOver(std::move(item)));
            return out;
        }
        case Type::string: {
            auto& text = value.get_ref<std::string&>();
            requireUtf8(text);
            return nlohmann::json(std::move(text));
        }
        // Scalars taken over as they are: a folder's input has thousands of them.
        case Type::boolean:
            return nlohmann::json(value.get<bool>());
        case Type::number_integer:
            return nlohmann::json(value.get<std::int64_t>());
        case Type::number_unsigned:
            return nlohmann::json(value.get<std::uint64_t>());
        case Type::number_float:
            return nlohmann::json(value.get<double>());
        default:
            return nlohmann::json::parse(value.dump());
    }
}

/// What the cancellable's handler needs: it may run on any thread, so it only posts.
struct CancelReaction {
    const MainQueue* queue;
    std::weak_ptr<JobHost> host;
    std::string job;
};

void cancelJob(GCancellable*, gpointer data) {
    const auto& reaction = *static_cast<CancelReaction*>(data);
    reaction.queue->post([host = reaction.host, job = reaction.job] {
        if (const auto strong = host.lock()) strong->call(PageKind::documentCancel, {{"job", job}}, [](BridgeResult) {});
    });
}

}  // namespace

void DocumentCheckSnapshot::callJson(ToPageKind job, const std::vector<std::string>& selected,
                                     const std::shared_ptr<JobHost>& host, bool folder, const nlohmann::json& extra,
                                     GCancellable* cancellable,
                                     std::function<void(TovraCore::AsyncResult<nlohmann::json>)> done) const {
    using Result = TovraCore::AsyncResult<nlohmann::json>;
    nlohmann::json payload;
    try {
        // Text that is not UTF-8 fails here, before anything is sent.
        payload["input"] = movedOver(encodeRecord(input));
    } catch (...) {
        host->mainQueue().post([done, error = std::current_exception()] { done(Result(error)); });
        return;
    }
    const std::string id = newJobId();
    payload["selected"] = selected;
    payload["job"] = id;
    if (job == PageKind::documentCheck) payload["folder"] = folder;
    if (extra.is_object())
        for (const auto& [key, value] : extra.items()) payload[key] = value;

    gulong handler = 0;
    if (cancellable) {
        g_object_ref(cancellable);
        handler = g_cancellable_connect(cancellable, G_CALLBACK(cancelJob),
                                        new CancelReaction{&host->mainQueue(), host, id},
                                        [](gpointer data) { delete static_cast<CancelReaction*>(data); });
    }
    host->call(job, std::move(payload), [cancellable, handler, done = std::move(done)](BridgeResult result) {
        std::exception_ptr error;
        nlohmann::json value;
        if (!result.ok()) {
            if (result.error().kind == BridgeError::Kind::documentMissing)
                error = std::make_exception_ptr(DocumentError::missing());
            else
                error = std::make_exception_ptr(JobError(result.error()));
        } else if (!result.value().is_object() && !result.value().is_array()) {
            error = std::make_exception_ptr(RecordError(RecordError::Kind::wrongType, "$"));
        } else {
            value = std::move(result).value();
        }
        bool wasCancelled = false;
        if (cancellable) {
            if (handler) g_cancellable_disconnect(cancellable, handler);
            wasCancelled = g_cancellable_is_cancelled(cancellable);
            g_object_unref(cancellable);
        }
        // A job the caller gave up on reports only that; a result that came anyway is kept.
        if (error) return done(Result(wasCancelled ? std::make_exception_ptr(TovraCore::TaskCancelled()) : error));
        done(Result(std::move(value)));
    });
}

}  // namespace tovra

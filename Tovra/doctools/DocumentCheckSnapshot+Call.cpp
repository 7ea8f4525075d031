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

namespace tovra {

namespace {

std::string newJobId() {
    char* random = g_uuid_string_random();
    std::string id(random);
    g_free(random);
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return id;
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
        if (const auto strong = host.lock()) strong->call("document.cancel", {{"job", job}}, [](BridgeResult) {});
    });
}

}  // namespace

void DocumentCheckSnapshot::callJson(const std::string& job, const std::vector<std::string>& selected,
                                     const std::shared_ptr<JobHost>& host, bool folder, const nlohmann::json& extra,
                                     GCancellable* cancellable,
                                     std::function<void(TovraCore::AsyncResult<nlohmann::json>)> done) const {
    using Result = TovraCore::AsyncResult<nlohmann::json>;
    nlohmann::json payload;
    try {
        // Text that is not UTF-8 fails here, before anything is sent.
        payload["input"] = nlohmann::json::parse(encodeRecord(input).dump());
    } catch (...) {
        host->mainQueue().post([done, error = std::current_exception()] { done(Result(error)); });
        return;
    }
    const std::string id = newJobId();
    payload["selected"] = selected;
    payload["job"] = id;
    if (job == "document.check") payload["folder"] = folder;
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
            value = result.value();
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

// Async.cpp - the folder operations: the core's future is polled until ready, completed once and
// freed once, and the caller's completion runs on the main context it called from.
#include "TovraCore/Async.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <mutex>

#include "AsyncCall.hpp"
#include "Call.hpp"

namespace TovraCore::detail {

HandleMap<Continuation>& continuationHandleMap() {
    static HandleMap<Continuation> map;
    return map;
}

void futureContinuationCallback(std::uint64_t handle, std::int8_t pollResult) {
    Continuation continuation;
    try {
        continuation = continuationHandleMap().remove(handle);
    } catch (const BridgeError&) {
        std::printf("TovraCore: future continuation callback received an invalid handle: %llu\n",
                    static_cast<unsigned long long>(handle));
        std::fflush(stdout);
        return;
    }
    continuation(pollResult);
}

namespace {

// A function handed from any thread to the main context. The lock orders the hand-over in a way
// ThreadSanitizer can see (GLib's own locks are invisible to it).
struct Posted {
    std::mutex lock;
    std::function<void()> fn;
};

// Runs `fn` on `context` from an idle source: safe from any thread, never run inline.
void postTo(GMainContext* context, std::function<void()> fn) {
    auto* posted = new Posted;
    {
        std::lock_guard guard(posted->lock);
        posted->fn = std::move(fn);
    }
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            auto* posted = static_cast<Posted*>(data);
            std::function<void()> fn;
            {
                std::lock_guard guard(posted->lock);
                fn = std::move(posted->fn);
            }
            fn();
            return G_SOURCE_REMOVE;
        },
        posted, [](gpointer data) { delete static_cast<Posted*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
}

template <class T> class AsyncCall : public std::enable_shared_from_this<AsyncCall<T>> {
public:
    AsyncCall(std::uint64_t future, Completion<T> done)
        : context_(g_main_context_ref_thread_default()), future_(future), done_(std::move(done)) {}
    ~AsyncCall() { g_main_context_unref(context_); }
    AsyncCall(const AsyncCall&) = delete;
    AsyncCall& operator=(const AsyncCall&) = delete;

    void poll() {
        auto self = this->shared_from_this();
        const std::uint64_t handle = continuationHandleMap().insert([self](std::int8_t result) {
            postTo(self->context_, [self, result] { self->resumed(result); });
        });
        coreApi().future_poll(future_, &futureContinuationCallback, handle);
    }

private:
    void resumed(std::int8_t result) {
        if (result == 0) complete();
        else poll();
    }

    void complete() {
        std::optional<AsyncResult<T>> outcome;
        try {
            const CoreBuffer buffer = makeCoreCall(
                [&](CoreCallStatus* status) { return coreApi().future_complete(future_, status); },
                &liftCoreError);
            outcome.emplace(lift<T>(buffer));
        } catch (...) {
            outcome.emplace(std::current_exception());
        }
        // Freed on every path, exactly once, before the caller hears of it.
        coreApi().future_free(future_);
        done_(std::move(*outcome));
    }

    GMainContext* context_;
    std::uint64_t future_;
    Completion<T> done_;
};

/// Starts one asynchronous call: lowers `args` as interface types Ts in order (the token last,
/// as a new reference), calls the export, and polls the future it returns.
template <class R, class... Ts, class Fn> void startAsync(Fn fn, Completion<R> done, Param<Ts>... args) {
    ensureCoreInitialized();
    std::tuple<decltype(lower<Ts>(args))...> lowered{lower<Ts>(args)...};
    const std::uint64_t future = std::apply([&](auto... c) { return fn(c...); }, lowered);
    std::make_shared<AsyncCall<R>>(future, std::move(done))->poll();
}

void cancelToken(GCancellable*, gpointer data) {
    (*static_cast<std::shared_ptr<CancelToken>*>(data))->cancel();
}

/// Runs a token form with a token of its own that `cancellable` sets, and reports the call's
/// CoreError::Cancelled as TaskCancelled.
template <class R, class Start> void withCancellable(GCancellable* cancellable, Completion<R> done, Start start) {
    auto token = CancelToken::create();
    gulong handler = 0;
    if (cancellable) {
        g_object_ref(cancellable);
        // Runs at once when the cancellable is already cancelled.
        handler = g_cancellable_connect(
            cancellable,
            G_CALLBACK(cancelToken),
            new std::shared_ptr<CancelToken>(token),
            [](gpointer data) { delete static_cast<std::shared_ptr<CancelToken>*>(data); });
    }
    start(token, Completion<R>([cancellable, handler, done = std::move(done)](AsyncResult<R> result) {
        if (cancellable) {
            if (handler) g_cancellable_disconnect(cancellable, handler);
            g_object_unref(cancellable);
        }
        if (auto error = result.error()) {
            try {
                std::rethrow_exception(error);
            } catch (const CoreError& e) {
                if (e.is<CoreError::Cancelled>()) {
                    done(AsyncResult<R>(std::make_exception_ptr(TaskCancelled())));
                    return;
                }
            } catch (...) {
            }
        }
        done(std::move(result));
    }));
}

}  // namespace
}  // namespace TovraCore::detail

namespace TovraCore {

namespace types = detail::types;

void searchFolder(std::string_view root, std::string_view query, const SearchOptions& options,
                  const std::shared_ptr<CancelToken>& token, Completion<SearchResult> done) {
    detail::startAsync<SearchResult, types::String, types::String, types::SearchOptions, types::CancelToken>(
        detail::coreApi().func_search_folder, std::move(done), root, query, options, token);
}

void searchFolder(std::string_view root, std::string_view query, const SearchOptions& options,
                  GCancellable* cancellable, Completion<SearchResult> done) {
    detail::withCancellable<SearchResult>(cancellable, std::move(done), [&](const auto& token, auto finish) {
        searchFolder(root, query, options, token, std::move(finish));
    });
}

void listFiles(std::string_view root, bool hidden, const std::shared_ptr<CancelToken>& token,
               Completion<std::vector<std::string>> done) {
    detail::startAsync<std::vector<std::string>, types::String, types::Bool, types::CancelToken>(
        detail::coreApi().func_list_files, std::move(done), root, hidden, token);
}

void listFiles(std::string_view root, bool hidden, GCancellable* cancellable,
               Completion<std::vector<std::string>> done) {
    detail::withCancellable<std::vector<std::string>>(cancellable, std::move(done),
                                                      [&](const auto& token, auto finish) {
                                                          listFiles(root, hidden, token, std::move(finish));
                                                      });
}

void folderTags(std::string_view root, bool hidden, std::uint32_t limit, const std::shared_ptr<CancelToken>& token,
                Completion<FolderTags> done) {
    detail::startAsync<FolderTags, types::String, types::Bool, types::UInt32, types::CancelToken>(
        detail::coreApi().func_folder_tags, std::move(done), root, hidden, limit, token);
}

void folderTags(std::string_view root, bool hidden, std::uint32_t limit, GCancellable* cancellable,
                Completion<FolderTags> done) {
    detail::withCancellable<FolderTags>(cancellable, std::move(done), [&](const auto& token, auto finish) {
        folderTags(root, hidden, limit, token, std::move(finish));
    });
}

}  // namespace TovraCore

// Async.hpp - the folder operations, run off the caller's thread and completed on the caller's
// GLib main context (the thread-default one when the call is made).
//
// Each has two forms. The token form stops when `token` is cancelled and then reports
// CoreError::Cancelled; a token serves one call. The cancellable form makes its own token, sets
// it when `cancellable` is cancelled (even before the call starts), and then reports
// TaskCancelled. `done` runs exactly once, on the main context, never inside the call itself.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "TovraCore/CancelToken.hpp"
#include "TovraCore/Records.hpp"

typedef struct _GCancellable GCancellable;

namespace TovraCore {

/// A value or the failure of an asynchronous call.
template <class T> class AsyncResult {
public:
    explicit AsyncResult(T value) : state_(std::move(value)) {}
    explicit AsyncResult(std::exception_ptr error) : state_(std::move(error)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    /// The failure, or null for a value.
    std::exception_ptr error() const noexcept {
        const auto* error = std::get_if<std::exception_ptr>(&state_);
        return error ? *error : nullptr;
    }
    /// The value, or the failure rethrown: CoreError, TaskCancelled, or another std::exception
    /// for a fault of the bindings.
    T get() && {
        if (auto* error = std::get_if<std::exception_ptr>(&state_)) std::rethrow_exception(*error);
        return std::move(std::get<T>(state_));
    }

private:
    std::variant<T, std::exception_ptr> state_;
};

template <class T> using Completion = std::function<void(AsyncResult<T>)>;

void searchFolder(std::string_view root, std::string_view query, const SearchOptions& options,
                  const std::shared_ptr<CancelToken>& token, Completion<SearchResult> done);
void searchFolder(std::string_view root, std::string_view query, const SearchOptions& options,
                  GCancellable* cancellable, Completion<SearchResult> done);

void listFiles(std::string_view root, bool hidden, const std::shared_ptr<CancelToken>& token,
               Completion<std::vector<std::string>> done);
void listFiles(std::string_view root, bool hidden, GCancellable* cancellable,
               Completion<std::vector<std::string>> done);

void folderTags(std::string_view root, bool hidden, std::uint32_t limit,
                const std::shared_ptr<CancelToken>& token, Completion<FolderTags> done);
void folderTags(std::string_view root, bool hidden, std::uint32_t limit, GCancellable* cancellable,
                Completion<FolderTags> done);

}  // namespace TovraCore

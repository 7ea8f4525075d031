// impl_search.cpp - exports of the folder operations and their cancel token.
#include "ffi/impl.hpp"
#include "search/backlink_pattern.hpp"
#include "search/cancel_token.hpp"
#include "search/folder_tags.hpp"
#include "search/list_files.hpp"
#include "search/search_folder.hpp"

namespace tovra::core::ffi::impl {

Ref<TokenValue> canceltoken_new() {
    return Ref<TokenValue>::make([] { return std::make_shared<core::CancelToken>(); });
}
void canceltoken_cancel(TokenValue& self) { self->cancel(); }
bool canceltoken_is_cancelled(TokenValue& self) { return self->is_cancelled(); }

std::string backlink_pattern(std::vector<std::string> names) { return core::backlink_pattern(names); }

// The three run on the call's own worker thread, which owns the arguments and a reference to
// the token for as long as it runs.
std::vector<std::string> list_files(std::string root, bool hidden, Ref<TokenValue> token) {
    return core::list_files(root, hidden, **token);
}

SearchResult search_folder(std::string root, std::string query, SearchOptions options, Ref<TokenValue> token) {
    return core::search_folder(root, query, options, **token);
}

FolderTags folder_tags(std::string root, bool hidden, std::uint32_t limit, Ref<TokenValue> token) {
    return core::folder_tags(root, hidden, limit, **token);
}

}  // namespace tovra::core::ffi::impl

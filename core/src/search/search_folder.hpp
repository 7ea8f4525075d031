// search_folder.hpp - the text search over every note file of a folder.
#pragma once

#include <string>

#include "search/cancel_token.hpp"
#include "search/search_options.hpp"
#include "search/search_result.hpp"
#include "search/search_shortcuts.hpp"

namespace tovra::core {

/// Searches every note file under `root` (hidden entries excluded) for `query` and returns the
/// first `options.maxHits` matching lines in path order with totals over the whole folder.
/// Throws CoreError InvalidQuery with the engine's message when the query cannot be compiled or
/// the engine gives up on a match limit, and Cancelled when `token` is set before the end.
/// A missing root gives an empty result.
SearchResult search_folder(const std::string& root, const std::string& query,
                           const SearchOptions& options, const CancelToken& token);

/// Like search_folder, on `threads` walk threads (0: one per processor), with the shortcuts
/// `shortcuts` turns on.
SearchResult search_folder_on(const std::string& root, const std::string& query,
                              const SearchOptions& options, const CancelToken& token, unsigned threads,
                              const SearchShortcuts& shortcuts = {});

}  // namespace tovra::core

// MoveBatch.hpp - one batch of recorded moves carried out: the links that lead to the moved
// files and folders rewritten in the open documents (through their own pages) and then in the
// closed files (through the parsing editor's page), one at a time, with a journal of exactly
// what changed so that undoing the moves replays the inverse edits.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "links/LinkFilter.hpp"
#include "links/LinkLimits.hpp"
#include "links/LinkRewrite.hpp"
#include "links/LinkService.hpp"

namespace tovra {

class EditorView;
class MarkdownDocument;

struct MoveBatchServices {
    LinkRewriteServices files;
    /// The open documents, in the document controller's order.
    std::function<std::vector<std::shared_ptr<MarkdownDocument>>()> openDocuments;
    /// The wiki syntax is on; the backlinks are shown.
    std::function<bool()> wiki;
    std::function<bool()> showBacklinks;
    /// How much of the closed files a batch reads and sends.
    CandidateBounds bounds = {};
    /// Off, every closed candidate within the bounds goes to the page (the filter's tests
    /// compare the two).
    bool filter = true;
    /// Runs on the worker once the filter has read the closed files (tests change one there).
    std::function<void()> afterFilter = {};
};

namespace MoveBatch {

/// The key a batch's journal is kept under: each move's old and new path, in order.
std::string batchKey(const std::vector<WikiRename::Move>& moves);
/// The key of the batch this one reverses exactly: each move's new and old path, last first.
std::string lookupKey(const std::vector<WikiRename::Move>& moves);

/// Runs the batch `moves` of `service`, leaving the files at or under `excluded` alone, with
/// `parser`'s page parsing the closed files. `done` runs once, on the main thread, with the
/// failure that ended it (null: none). `services` must outlive the batch.
void run(LinkService& service, const MoveBatchServices& services, std::vector<WikiRename::Move> moves,
         std::vector<std::filesystem::path> excluded, std::shared_ptr<EditorView> parser,
         std::function<void(std::exception_ptr)> done);

/// The first editor of the open documents whose page is attached, or null.
std::shared_ptr<EditorView> parsingEditor(const std::vector<std::shared_ptr<MarkdownDocument>>& documents);

}  // namespace MoveBatch

}  // namespace tovra

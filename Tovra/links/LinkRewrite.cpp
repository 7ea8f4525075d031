// LinkRewrite.cpp
#include "links/LinkRewrite.hpp"

#include <glib.h>

#include <algorithm>
#include <span>

#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "document/DocumentError.hpp"
#include "document/EditorView.hpp"
#include "document/EncodingNames.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/WindowContext.hpp"
#include "links/LinkError.hpp"
#include "links/LinkFiles.hpp"
#include "links/LinkJournal.hpp"
#include "platform/CHandle.hpp"
#include "platform/MainQueue.hpp"
#include "platform/MainTask.hpp"
#include "platform/NameCase.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

using Json = nlohmann::json;

/// Runs `work` on `worker`; the flow goes on on the main thread with its value or its failure.
template <typename T>
Completed<std::variant<T, std::exception_ptr>> onWorker(SerialQueue& worker, const MainQueue& queue,
                                                        std::function<T()> work) {
    using Result = std::variant<T, std::exception_ptr>;
    return Completed<Result>([&worker, &queue, work = std::move(work)](std::function<void(Result)> done) {
        worker.async([&queue, work, done = std::move(done)] {
            auto result = std::make_shared<Result>(std::exception_ptr{});
            try {
                *result = work();
            } catch (...) {
                *result = std::current_exception();
            }
            queue.post([done, result] { done(std::move(*result)); });
        });
    });
}

template <typename T>
T valueOf(std::variant<T, std::exception_ptr> result) {
    if (auto* error = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*error);
    return std::move(std::get<T>(result));
}

Completed<LinkOutcome> callPage(WindowContext& editor, Json payload, const std::shared_ptr<LinkRewrite::BatchLists>& lists) {
    return Completed<LinkOutcome>([&editor, payload = std::move(payload), lists](std::function<void(LinkOutcome)> done) mutable {
        // At the call: the page may have been attached anew since the flow began.
        if (lists) lists->attach(payload, editor);
        LinkRewrite::call(editor, std::move(payload), std::move(done));
    });
}

bool unicode(const TovraCore::TextEncoding& encoding) {
    return encoding == TovraCore::TextEncoding::utf8() || encoding == TovraCore::TextEncoding::utf16Le() ||
           encoding == TovraCore::TextEncoding::utf16Be();
}

/// A value the page sent under "changed" wins over the one added here.
Json withChanged(Json reply, Json changed) {
    if (!reply.contains("changed")) reply["changed"] = std::move(changed);
    return reply;
}

MainTask openFlow(std::shared_ptr<MarkdownDocument> document, fs::path file, Json context,
                  std::shared_ptr<const LinkJournal> previous, std::shared_ptr<EditorView> through, LinkDone done,
                  std::shared_ptr<LinkRewrite::BatchLists> lists) {
    try {
        auto view = through;
        if (!view)
            for (const auto& candidate : document->views())
                if (LinkRewrite::windowOf(candidate)) {
                    view = candidate;
                    break;
                }
        auto* editor = LinkRewrite::windowOf(view);
        if (!editor || !editor->attached()) throw DocumentError::flushFailed("link update: editor unavailable");
        // Awaitables are named: a temporary in a co_await expression is not safe with every compiler.
        Completed<std::optional<DocumentError>> flush(
            [&document](auto complete) { document->flushEditor("file-links", std::move(complete)); });
        const auto flushed = co_await flush;
        if (flushed) throw *flushed;
        const auto text = document->mirror()->text();
        auto payload = previous ? previous->payload(std::move(context), file, text) : std::move(context);
        const bool writable = (unicode(document->encoding()) || document->encodingConfirmed()) &&
                              !document->fileLocked() && !document->reading();
        if (!writable) {
            // Only asked whether anything would change: such a document is never changed here.
            payload["text"] = text;
            auto ask = callPage(*editor, std::move(payload), lists);
            auto reply = replyOf(co_await ask);
            const auto answered = reply.find("text");
            if (answered != reply.end() && answered->is_string() && answered->get_ref<const std::string&>() == text) {
                done(withChanged(std::move(reply), 0));
                co_return;
            }
            throw DocumentError::readOnly(encodingDisplayName(document->encoding()));
        }
        payload["apply"] = true;
        auto apply = callPage(*editor, std::move(payload), lists);
        auto reply = replyOf(co_await apply);
        if (reply.contains("stale")) throw DocumentError::flushFailed("link update during composition");
        done(std::move(reply));
    } catch (...) {
        done(std::current_exception());
    }
}

struct ReadFile {
    std::vector<std::uint8_t> bytes;
    TovraCore::DecodedText decoded;
    /// The bytes come back from the decoded text.
    bool faithful = false;
};

MainTask closedFlow(LinkRewriteServices services, fs::path file, Json context, std::shared_ptr<EditorView> parser,
                    std::shared_ptr<const LinkJournal> previous, LinkDone done,
                    std::shared_ptr<LinkRewrite::BatchLists> lists) {
    try {
        auto reading = onWorker<ReadFile>(services.worker, services.mainQueue, [file] {
            int error = 0;
            ReadOptions options;
            options.noFollow = true;
            auto bytes = readFileBytes(file, options, &error);
            if (!bytes) throw LinkError::unreadable(file, std::generic_category().message(error));
            ReadFile read{std::move(*bytes), {}, false};
            read.decoded = TovraCore::decodeText(read.bytes);
            const auto& d = read.decoded;
            read.faithful = TovraCore::RopeMirror::create(d.text, 0)->encode(d.encoding, d.bom, d.crlf) == read.bytes;
            return read;
        });
        auto read = valueOf(co_await reading);
        auto* editor = LinkRewrite::windowOf(parser);
        if (!editor) throw DocumentError::flushFailed("link update: editor unavailable");
        auto payload = previous ? previous->payload(std::move(context), file, read.decoded.text) : std::move(context);
        payload["text"] = read.decoded.text;
        payload.erase("apply");
        auto ask = callPage(*editor, std::move(payload), lists);
        auto reply = replyOf(co_await ask);
        const auto answered = reply.find("text");
        if (answered == reply.end() || !answered->is_string()) throw DocumentError::flushFailed("file links");
        auto next = answered->get<std::string>();
        if (next == read.decoded.text) {
            done(withChanged(std::move(reply), false));
            co_return;
        }
        // Mixed line endings, or bytes the decoding lost, would not survive a write.
        if (!read.faithful) throw LinkError::unknownEncoding(file);
        const auto& d = read.decoded;
        auto encoding = onWorker<std::vector<std::uint8_t>>(services.worker, services.mainQueue, [next, d] {
            const auto mirror = TovraCore::RopeMirror::create(next, 0);
            if (const auto character = mirror->unencodable(d.encoding))
                throw DocumentError::unencodable(*character, encodingDisplayName(d.encoding));
            return mirror->encode(d.encoding, d.bom, d.crlf);
        });
        auto bytes = valueOf(co_await encoding);
        if (services.isOpen && services.isOpen(file)) throw DocumentError::conflict();
        auto writing = onWorker<bool>(services.worker, services.mainQueue,
                                        [file, bytes = std::move(bytes), old = std::move(read.bytes),
                                         meanwhile = services.beforeWrite] {
                                            if (meanwhile) meanwhile(file);
                                            writeGuarded(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                                         std::string_view(reinterpret_cast<const char*>(old.data()), old.size()), file);
                                            return true;
                                        });
        valueOf(co_await writing);
        done(withChanged(std::move(reply), true));
    } catch (...) {
        done(std::current_exception());
    }
}

}  // namespace

nlohmann::json replyOf(LinkOutcome outcome) {
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
    return std::move(std::get<nlohmann::json>(outcome));
}

namespace LinkRewrite {

WindowContext* windowOf(const std::shared_ptr<EditorView>& view) { return dynamic_cast<WindowContext*>(view.get()); }

void call(WindowContext& editor, nlohmann::json payload, LinkDone done) {
    editor.call(PageKind::wikiRewrite, std::move(payload), [done = std::move(done)](BridgeResult result) {
        if (!result.ok()) {
            done(std::make_exception_ptr(std::runtime_error(result.error().message)));
            return;
        }
        done(result.value().is_object() ? result.value() : Json::object());
    });
}

bool caseSensitive(const fs::path& root) {
    std::error_code error;
    return namesCaseSensitive(root, error).value_or(false);
}

nlohmann::json context(const fs::path& file, const std::vector<WikiRename::Move>& moves,
                       const std::vector<std::string>& files, const AssetCopies& assets, bool wiki,
                       const std::function<bool(const fs::path&)>& caseSensitiveOf) {
    Json list = Json::array();
    for (const auto& move : moves)
        list.push_back({{"old", move.old.string()}, {"next", move.next.string()}, {"directory", move.directory}});
    // The root that holds the document, where the batch left it; else the first move's.
    std::optional<fs::path> root;
    const auto path = file.string();
    for (const auto& move : moves) {
        const auto mapped = WikiRename::relocated(move.root, moves).string();
        if (path == mapped || path.starts_with(mapped + "/")) {
            root = mapped;
            break;
        }
    }
    if (!root) root = WikiRename::relocated(moves.front().root, moves);
    const auto entry = assets.find(path);
    return {{"old", moves.front().old.string()},
            {"next", moves.front().next.string()},
            {"moves", std::move(list)},
            {"root", root->string()},
            {"files", files},
            {"wiki", wiki},
            {"caseSensitive", caseSensitiveOf ? caseSensitiveOf(*root) : true},
            {"file", path},
            {"assets", entry == assets.end() ? Json::object() : Json(entry->second)}};
}

BatchLists::BatchLists(const std::vector<std::string>& files, const std::vector<std::string>& beforeFiles)
    : files_(files), beforeFiles_(beforeFiles) {
    CHandle<char, g_free> id(g_uuid_string_random());
    id_ = id.get();
}

void BatchLists::attach(nlohmann::json& payload, const WindowContext& editor) {
    payload["batch"] = id_;
    const std::pair<const WindowContext*, std::int64_t> page{&editor, editor.generation()};
    if (std::find(sent_.begin(), sent_.end(), page) != sent_.end()) return;
    sent_.push_back(page);
    payload["files"] = files_;
    payload["beforeFiles"] = beforeFiles_;
}

void rewriteOpen(std::shared_ptr<MarkdownDocument> document, fs::path file, nlohmann::json context,
                 std::shared_ptr<const LinkJournal> previous, std::shared_ptr<EditorView> through, LinkDone done,
                 std::shared_ptr<BatchLists> lists) {
    openFlow(std::move(document), std::move(file), std::move(context), std::move(previous), std::move(through),
             std::move(done), std::move(lists));
}

void rewriteClosed(const LinkRewriteServices& services, fs::path file, nlohmann::json context,
                   std::shared_ptr<EditorView> parser, std::shared_ptr<const LinkJournal> previous, LinkDone done,
                   std::shared_ptr<BatchLists> lists) {
    closedFlow(services, std::move(file), std::move(context), std::move(parser), std::move(previous), std::move(done),
               std::move(lists));
}

}  // namespace LinkRewrite

}  // namespace tovra

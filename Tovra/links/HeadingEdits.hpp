// HeadingEdits.hpp - a confirmed rename or extraction plan carried out across the documents of a
// note folder (the extracted file first, the other documents next, the current document last as
// one step of its page's undo history), and each undo and redo of that step bringing the other
// documents along by replaying the journal kept under the step's rename id.
#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "doctools/DocumentCheckRecords.hpp"
#include "links/LinkFiles.hpp"
#include "links/LinkRewrite.hpp"

namespace tovra {

class BridgeHandler;
class EditorView;
class LinkJournal;
class LinkService;
class MarkdownDocument;
struct DocumentCheckSnapshot;

struct HeadingEditServices {
    /// Runs the undo and redo replays one at a time with the other link work.
    LinkService& service;
    LinkRewriteServices files;
    /// The open documents, in the document controller's order.
    std::function<std::vector<std::shared_ptr<MarkdownDocument>>()> openDocuments;
    /// The backlinks are shown.
    std::function<bool()> showBacklinks;
};

/// One per process, owned with the link service. Main thread only.
class HeadingEdits {
public:
    /// The rename id of a successful application, or why it failed.
    using Applied = std::function<void(std::variant<std::string, std::exception_ptr>)>;
    /// What a replay leaves: the journal of the way back, and the paths that did not follow.
    struct Replayed {
        std::shared_ptr<LinkJournal> next;
        std::vector<std::filesystem::path> failed;
    };

    /// `services` must outlive this.
    explicit HeadingEdits(const HeadingEditServices& services) : services_(services) {}
    HeadingEdits(const HeadingEdits&) = delete;
    HeadingEdits& operator=(const HeadingEdits&) = delete;

    /// Carries out `documents` of a plan computed over `snapshot` from the window `editor`,
    /// creating `created` first when given. The caller holds the link service (hold()) until
    /// `done` ran. On a failure everything already changed is changed back; `undone` opens the
    /// message when some of it could not be ("The heading wasn’t renamed"). `done` runs once,
    /// on the main thread.
    void applyAcrossDocuments(std::vector<HeadingRenamePlan::Document> documents, DocumentCheckSnapshot snapshot,
                              std::shared_ptr<EditorView> editor, std::optional<CreatedFile> created, std::string undone,
                              Applied done);

    /// The open document whose file, links resolved, is at `path`; null when none.
    std::shared_ptr<MarkdownDocument> openDocument(const std::filesystem::path& path) const;
    /// Throws CheckFailure::readOnly unless the document or file at `path` may be changed.
    void requireWritable(const std::filesystem::path& path) const;
    /// The rewrite context of `path` that moves nothing.
    static nlohmann::json base(const std::filesystem::path& path);
    /// The context that makes the page apply `document`'s changes to the text the snapshot holds.
    static nlohmann::json restoring(const HeadingRenamePlan::Document& document, const DocumentCheckSnapshot& snapshot);

    /// The page of `editor` undid or redid the step of rename `id`: queues the replay.
    void headingRenameUndone(std::string id, std::shared_ptr<EditorView> editor);
    /// Takes back every edit of `journal` (open documents through their windows, closed files
    /// through `editor`'s page) in path order, then removes its created file when it is meant to
    /// be there. Never fails; `done` runs once, on the main thread.
    void replay(std::shared_ptr<const LinkJournal> journal, std::shared_ptr<EditorView> editor,
                std::function<void(Replayed)> done);
    /// Asks `editor`'s page to undo the step of `id`; `done` gets whether it did.
    static void takeBack(const std::string& id, const std::shared_ptr<EditorView>& editor, std::function<void(bool)> done);

    /// Makes `bridge` hand this the pages' "heading.renameUndone".
    void registerOn(BridgeHandler& bridge);

    /// Per rename id, the journal that leads the other documents to the other side of its step.
    std::map<std::string, std::shared_ptr<LinkJournal>>& headingHistory() noexcept { return headingHistory_; }
    /// Ids whose next "heading.renameUndone" is ignored: their redo was taken back.
    std::set<std::string>& takenBack() noexcept { return takenBack_; }

private:
    friend struct HeadingFlows;

    const HeadingEditServices& services_;
    std::map<std::string, std::shared_ptr<LinkJournal>> headingHistory_;
    std::set<std::string> takenBack_;
};

}  // namespace tovra

// LinkJournal.hpp - the inverse edits of one link operation, file by file, each guarded by the
// digest of the text it applies to, so that an undo or redo restores only what it left.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/WikiRename.hpp"
#include "links/LinkFiles.hpp"
#include "storage/FileVersion.hpp"

namespace tovra {

/// One file's part of a journal.
struct LinkEntry {
    /// SHA-256 of the file's whole text (UTF-8) right after the journalled edit.
    FileVersion::Digest digest{};
    /// The edits that take that text back, as the page returned them under "undo".
    nlohmann::json inverse = nlohmann::json::array();
};

/// Shared by the operation that fills it and the history that keeps it. Main thread.
class LinkJournal {
public:
    /// Per file path, the entry of its last recorded rewrite.
    std::map<std::string, LinkEntry> entries;
    /// The operation went through all its files.
    bool complete = false;
    /// The file the operation created, if any.
    std::optional<CreatedFile> created;
    /// A replay restores every file exactly or refuses it; never rewrites afresh.
    bool strict = false;

    /// Records the page's rewrite reply for `file`. A non-strict journal skips a reply with no
    /// inverse edits (the file did not change). Throws DocumentError::flushFailed when the reply
    /// lacks a string "text" or an "undo" array.
    void record(const std::filesystem::path& file, const nlohmann::json& result);
    /// The rewrite context for `file` in a replay of this journal, given its present text: with
    /// "restore" {"expect", "changes"} when its edits are to be taken back, unchanged when it
    /// is to be rewritten afresh. Throws LinkError::changedSinceRewrite when the file changed
    /// and may not be rewritten afresh.
    nlohmann::json payload(nlohmann::json context, const std::filesystem::path& file, std::string_view text) const;
    /// A journal with the same entries under the paths the moves took their files to; no created file.
    std::shared_ptr<LinkJournal> relocated(const std::vector<WikiRename::Move>& moves) const;
};

FileVersion::Digest textDigest(std::string_view text);

}  // namespace tovra

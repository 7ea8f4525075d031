// WikiRename.hpp - the link-rewriting service as the file operations see it: moves whose links
// must follow, and whether it is still busy with earlier ones.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace tovra {

class WikiRename {
public:
    /// One move whose links must follow.
    struct Move {
        std::filesystem::path old;
        std::filesystem::path next;
        std::filesystem::path root;
        bool directory = false;  // the moved item is a folder
        bool restoring = false;
    };

    virtual ~WikiRename() = default;

    /// Links are being rewritten, or moves wait for it.
    virtual bool busy() const = 0;
    /// Runs `work` once on the main thread when the service is idle again.
    virtual void whenIdle(std::function<void()> work) = 0;
    /// Queues the rewrite of links to `from` in the documents below `root`, now at `to`.
    virtual void update(const std::filesystem::path& from, const std::filesystem::path& to,
                        const std::filesystem::path& root, bool restoring) = 0;

    /// Throws FileOpsError::linksBusy while busy().
    void requireIdle() const;

    /// Where `path` is after the moves, applied in order: a move of the path itself, or of a
    /// folder above it, replaces that part with its new place.
    static std::filesystem::path relocated(const std::filesystem::path& path, const std::vector<Move>& moves);
};

/// Stands in until documents rewrite their links: never busy, queues nothing.
class IdleWikiRename final : public WikiRename {
public:
    bool busy() const override { return false; }
    void whenIdle(std::function<void()> work) override { work(); }
    void update(const std::filesystem::path&, const std::filesystem::path&, const std::filesystem::path&,
                bool) override {}
};

}  // namespace tovra
